#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::core {

// The process environment is one array shared by every thread: setenv may move
// it while another thread walks it or reads a value out of it. Every read,
// change and walk of process-wide variables goes through this one lock.
[[nodiscard]] std::unique_lock<std::mutex> lock_environment();

// The value of name copied out under the lock, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> environment_value(const char* name);

// Sets name under the lock; with replace false an existing value stays.
// False when the name is empty, holds '=', or setenv refused.
bool set_environment_value(const char* name, const std::string& value, bool replace = true);

// Every "NAME=value" entry, copied under the lock.
[[nodiscard]] std::vector<std::string> environment_snapshot();

}  // namespace quarrion::core
