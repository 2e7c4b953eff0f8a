#pragma once
// The test's own handle on the stand-in Steamworks library: the same file the
// runtime loads, so both see one library state. Reset on construction.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/steam/steam_networking.h"
#include "tests/support/source_tree.h"

namespace quarrion::testing {

inline std::filesystem::path steam_standin_path(const char* variant = "full") {
    return build_dir() / "apps" / "stand_in_steam" / variant / "libsteam_api.so";
}

class SteamStandIn {
public:
    explicit SteamStandIn(const char* variant = "full")
        : SteamStandIn(steam_standin_path(variant)) {}
    // A copy of the library elsewhere is loaded apart, with a state of its
    // own: another Steam user in the same process.
    explicit SteamStandIn(std::filesystem::path library)
        : library(std::move(library)),
          handle(dlopen(this->library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) ADD_FAILURE() << "cannot load the stand-in: " << dlerror();
        call<void>("standin_reset");
    }
    ~SteamStandIn() {
        if (handle) dlclose(handle);
    }
    SteamStandIn(const SteamStandIn&) = delete;
    SteamStandIn& operator=(const SteamStandIn&) = delete;

    template <typename R, typename... Args>
    R call(const char* name, Args... args) const {
        auto* fn = reinterpret_cast<R (*)(Args...)>(dlsym(handle, name));
        if (!fn) {
            ADD_FAILURE() << "the stand-in has no " << name;
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        return fn(args...);
    }

    platform::SteamNetworkingRuntimeConfig config(std::uint32_t app_id = 1457320) const {
        platform::SteamNetworkingRuntimeConfig c;
        c.app_id = app_id;
        c.library_path = library;
        c.relay_wait = std::chrono::seconds(0);
        return c;
    }

private:
    std::filesystem::path library;
    void* handle;
};

// Polls a condition every millisecond for up to five seconds: the dispatch
// thread runs about a thousand cycles a second, so this waits on its work.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quarrion::testing
