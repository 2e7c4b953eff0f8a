#pragma once
// The steam room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through steam_room.h, whose notes tell what each function does.
#include "frontend/shell/steam/steam_room.h"

namespace quarrion::frontend {

class SteamRoomImpl final : public SteamRoom {
public:
    SteamRoomImpl(SteamServices services, SteamPlaces places);
    SteamRoomImpl(const SteamRoomImpl&) = delete;
    SteamRoomImpl& operator=(const SteamRoomImpl&) = delete;
    ~SteamRoomImpl() override;

    SteamRoomView view() const override;
    void try_steam_runtime_at_start() override;
    bool steam_ready() const override;
    std::uint64_t steam_id() const override;
    std::string steam_persona_name() const override;
    std::vector<platform::SteamFriendMatch> steam_friend_matches() const override;
    std::vector<platform::SteamFriendMatch> steam_friends() const override;
    std::string steam_launch_command_line() const override;
    bool steam_overlay_open() const override;
    void stop_steam() override;
    void pump_steam_integration() override;
    void queue_steam_join(std::optional<platform::SteamJoinTarget> target,
                          std::string_view source) override;
    void take_steam_join_requests() override;
    bool dismiss_pending_steam_join() override;
    void append_pending_join_notice(FrontendScreen screen, ui::DrawList& list) const override;
    bool press_pending_join_notice(FrontendScreen screen, ui::Point point) override;
    void request_workshop_sync() override;
    void stop_workshop_sync() override;
    bool request_uses_steam_tunnel(const ServerConnectRequest& request) const override;
    bool targets_running_steam_tunnel(const ServerConnectRequest& request) const override;
    RoomResult begin_steam_transport(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                                     std::string player_name) override;
    std::uint16_t client_tunnel_port() const override;
    void expect_tunnel_game_connection() override;
    void stop_steam_client_tunnel() override;
    void publish_match_presence(const ServerConnectRequest& request) override;
    bool start_steam_host(std::uint16_t port, std::string server_identity) override;
    void stop_steam_host() override;
    bool invite_to_hosted_match() override;
    bool invite_steam_friends() override;

private:
    bool ensure_steam_runtime(std::chrono::seconds timeout);
    void consume_pending_steam_join();
    // A checked join: refused (logged, and said when a lobby led to it), or
    // kept as queue_steam_join keeps it.
    void admit_steam_join(platform::SteamJoinCheck checked, std::string_view source);
    void pump_workshop_sync();
    void pump_steam_transport();
    // The tunnel of a match joined through it ended (the host closed it or
    // the relays lost it): the player leaves the match at once, told why.
    void leave_match_of_lost_tunnel();
    void pump_steam_host();
    // Where the notice of a waiting join draws its CANCEL, in design pixels;
    // none on a screen it does not show on.
    std::optional<ui::DrawRect> pending_join_cancel_bounds(FrontendScreen screen) const;

    SteamServices services_;
    const SteamPlaces places;

    // The state is in its order of construction: the runtime first, so that
    // the tunnels, the tasks and the Workshop service that use it go before it.
    // The runtime.
    platform::SteamNetworkingRuntime steam;
    bool steam_runtime_start_attempted = false;
    // Why the last start failed, as logged: a retry failing alike says nothing.
    std::string steam_unavailable_reason;
    // A join Steam handed over, waiting for the match flow.
    std::optional<platform::SteamJoinTarget> pending_steam_join;

    // The Steam tunnels; both stop before the runtime does. The client tunnel
    // serves steam_tunnel_host while it runs.
    platform::SteamP2PClient steam_client_tunnel;
    platform::SteamP2PHost steam_host_tunnel;
    std::uint64_t steam_tunnel_host = 0;
    // A match entry waiting for its Steam tunnel.
    struct PendingSteamTransport {
        ServerConnectRequest request;
        std::uint32_t timeout_ms = 0;
        std::string player_name;
        SteamJoinTask task;
    };
    std::optional<PendingSteamTransport> steam_transport;
    platform::SteamJoinDeduplicator steam_join_dedup{5000};
    std::future<std::string> steam_lobby_lookup;
    // The joins whose server names are being looked up; its worker ends
    // with the room.
    platform::SteamJoinLookup steam_join_lookup;
    static constexpr std::string_view lobby_source = "a Steam lobby";

    // The hosted match over Steam: the host waiting for the relays, the Steam
    // id it is hosted under once it runs (0 when none), its lobby (0 when
    // none) and connect text.
    struct PendingSteamHost {
        std::uint16_t port = 0;
        std::string server_identity;
        std::chrono::steady_clock::time_point relay_deadline{};
    };
    std::optional<PendingSteamHost> steam_host_wait;
    std::uint64_t hosted_steam_id = 0;
    std::future<std::uint64_t> steam_lobby_creation;
    std::uint64_t hosted_steam_lobby = 0;
    bool leave_steam_lobby_when_created = false;
    std::string hosted_steam_connect;
    // What the last Steam host's hello asked tickets for, and the connect
    // text last published as rich presence.
    std::string host_ticket_server_id;
    std::string presence_connect_string;
    platform::SteamOverlayInputGate steam_overlay_gate;
    // The Steam way in: when the runtime is tried again, and whether the last
    // try failed.
    struct SteamWaysIn {
        std::chrono::steady_clock::time_point next_runtime_retry{};
        bool unavailable = false;
    };
    SteamWaysIn steam_ways_in;

    // The subscribed Workshop maps: the sync service, made once the runtime
    // is ready and destroyed before it stops; when a pass was last asked for;
    // the status last acted on.
    struct WorkshopMaps {
        std::unique_ptr<platform::WorkshopSyncService> service;
        std::optional<std::chrono::steady_clock::time_point> last_request;
        std::uint64_t seen_generation = 0;
        std::uint64_t seen_passes = 0;
    };
    WorkshopMaps workshop_maps;
};

}  // namespace quarrion::frontend
