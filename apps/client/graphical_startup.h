#pragma once
namespace quarrion::core {
class Application;
struct LaunchOptions;
}  // namespace quarrion::core

namespace quarrion::client {

// The graphical road of the client: makes sure a verified retail asset tree
// exists (starting the installer when it does not), discovers the resource
// roots, registers the window and frontend modules with the application and
// runs it. Returns the client's exit status (0 or 1) and has printed every
// message by then.
int run_graphical(const core::LaunchOptions& options, core::Application& application);

}  // namespace quarrion::client
