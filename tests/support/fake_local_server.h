#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrion::testing {

// A server bundle whose "Quarrion" program is a shell script with this body:
// the program file (mode 0755), its "_internal" folder and a "maps" folder,
// in `folder`. The script runs with the bundle as its working folder.
void write_fake_local_server(const std::filesystem::path& folder, std::string_view body);

// A body that reports "ready" in the status file for the port and mode of
// its config.toml, then waits for one line on its standard input, writes it
// to "control-line" in the bundle and exits.
std::string ready_fake_server_body();

}  // namespace quarrion::testing
