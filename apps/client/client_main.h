#pragma once

namespace quarrion::client {

// The whole client: parses the command line, answers help and version, and
// takes the headless or the graphical road. Returns the exit status: 0 on
// success, 1 for a failure after the command line was accepted, 2 when the
// command line was refused. Never lets an exception escape.
int run_client(int argc, char** argv);

}  // namespace quarrion::client
