#pragma once
#include <filesystem>

namespace quarrion::installer {

// The whole program: options, manifest, context and one mode; returns the
// exit status (0 installed or help, 1 failed, 2 cancelled).
int run_installer(int argc, char** argv);

// SDL's base path when it tells one, else the current working folder.
std::filesystem::path executable_directory();

}  // namespace quarrion::installer
