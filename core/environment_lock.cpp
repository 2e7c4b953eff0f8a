/*
 * Reads, changes and walks of the environment take one mutex, and values are copied into strings
 * before it is dropped, so no pointer into the environment leaves these functions. The mutex is
 * not recursive: a thread holding the guard from lock_environment must not call the other
 * functions here.
 */
#include "core/environment_lock.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace quarrion::core {
namespace {

// Built on first use, so static initialisers elsewhere can already lock it.
std::mutex& environment_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::unique_lock<std::mutex> lock_environment() {
    return std::unique_lock(environment_mutex());
}

std::optional<std::string> environment_value(const char* name) {
    const auto lock = lock_environment();
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool set_environment_value(const char* name, const std::string& value, bool replace) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return false;
    const auto lock = lock_environment();
    return ::setenv(name, value.c_str(), replace ? 1 : 0) == 0;
}

std::vector<std::string> environment_snapshot() {
    const auto lock = lock_environment();
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

}  // namespace quarrion::core
