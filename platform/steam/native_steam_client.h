/*
 * Declares a movable, non-copyable client with its config, state, identity and ticket types. The
 * lifecycle calls work on the state behind impl, while readiness, identity, tickets, presence and
 * stats are answered inline with a constant refusal.
 */
#pragma once
// A second road to the Steam client: a native retail Steam runtime. This
// platform has none, so every start fails with one fixed text and the client
// never becomes ready; everything Steam does goes through the Steamworks
// runtime instead.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/steam/steam_networking.h"

namespace quarrion::platform {

// app_id stays 0 until set, which default_native_steam_config does. The _ms fields are
// milliseconds, so 2000 is two seconds.
struct NativeSteamClientConfig {
    std::filesystem::path runtime_path;
    std::filesystem::path data_path;
    std::uint32_t app_id = 0;
    std::int64_t start_budget_ms = 2000;
    std::int64_t sign_in_budget_ms = 20000;
    std::int64_t retry_interval_ms = 10000;
};

enum class NativeSteamClientState : std::uint8_t {
    unavailable = 0,
    starting = 1,
    ready = 2,
    will_retry = 3
};

struct NativeSteamIdentity {
    std::uint64_t steam_id = 0;
    std::string persona_name;
    std::string account_name;
};

struct NativeSteamSessionTicket {
    std::uint32_t handle = 0;
    std::vector<std::uint8_t> bytes;
};

NativeSteamClientConfig default_native_steam_config(const std::filesystem::path& asset_root);

class NativeSteamClient {
public:
    explicit NativeSteamClient(NativeSteamClientConfig config);
    ~NativeSteamClient();
    // Moving hands over impl and leaves the source with none; the source can still be called and
    // reports unavailable with an empty error.
    NativeSteamClient(NativeSteamClient&&) noexcept;
    NativeSteamClient& operator=(NativeSteamClient&&) noexcept;
    NativeSteamClient(const NativeSteamClient&) = delete;
    NativeSteamClient& operator=(const NativeSteamClient&) = delete;

    // Both starts return false, so a caller reads last_error() for the reason and must not wait
    // for a later poll() to turn ready.
    bool begin_start();
    bool start();
    NativeSteamClientState poll();
    void stop();
    NativeSteamClientState state() const;
    bool ready() const { return false; }
    // Null on every call, so test the pointer before reading a name or id.
    const NativeSteamIdentity* identity() const { return nullptr; }
    std::string_view last_error() const;
    std::vector<SteamJoinRequest> take_join_events();
    std::optional<NativeSteamSessionTicket> session_ticket() { return std::nullopt; }
    bool cancel_ticket(std::uint32_t) { return false; }
    bool set_presence(const std::string&, const std::string&) { return false; }
    bool set_lobby_presence() { return false; }
    bool set_server_presence(const std::string&) { return false; }
    bool clear_presence() { return false; }
    bool show_achievements() { return false; }
    bool increment_int_stat(const std::string&, std::int32_t) { return false; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
