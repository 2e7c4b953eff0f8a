#pragma once
// The hosting room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through hosting_room.h, whose notes tell what each function does.
#include "frontend/shell/hosting/hosting_room.h"

namespace quarrion::frontend {

class HostingRoomImpl final : public HostingRoom {
public:
    HostingRoomImpl(HostingServices services, RelayLobbyService relay_lobbies);
    HostingRoomImpl(const HostingRoomImpl&) = delete;
    HostingRoomImpl& operator=(const HostingRoomImpl&) = delete;
    ~HostingRoomImpl() override;

    HostingRoomView view() const override;
    RoomResult start_local_match(const CreateMatchConfiguration& configuration,
                                 bool publish) override;
    HostableServerBundle hostable_local_server_bundle(std::string_view busy_message) override;
    RoomResult begin_owned_local_server(
        platform::LocalServerLaunchConfig launch, const std::string& title, bool classic,
        const std::string& skin, std::optional<RelayLobbyRequest> request = std::nullopt) override;
    void pump_local_match_start() override;
    void show_host_start_failure(const std::string& message) override;
    bool match_starting() const override;
    bool server_launching() const override;
    bool server_cleanup_pending() const override;
    bool has_local_host_start() const override;
    bool local_host_in_use() const override;
    bool holds_local_server() const override;
    bool local_server_running() const override;
    const std::optional<RelayLobby>& hosted_relay_lobby() const override;
    void release_owned_local_match_host() override;
    void arm_room_admin_claim() override;
    bool take_due_room_admin_claim(std::int32_t sequence) override;
    std::string room_admin_command() const override;
    void mark_host_claimed() override;

private:
    // The start worker: opens the relay lobby of a public match, starts the
    // server, its relay tunnel, and waits for the server to be ready.
    static LocalHostOutcome run_local_host_start(
        LocalHostStart start, core::DeferredCleanupQueue::Reservation reservation);
    std::optional<std::filesystem::path> resolve_local_server_bundle() const;
    RelayLobbyService hosting_relay_lobbies() const;
    // The files of the configuration's custom map that exist: .vxl, .txt,
    // .ugc and .png in that order.
    std::vector<std::filesystem::path> custom_map_files(
        const CreateMatchConfiguration& configuration) const;
    // local_match_starting, local_server_launching and
    // local_server_cleanup_pending from the hosting state.
    void pump_local_host_flags();
    void retire_local_host(LocalHostOutcome outcome);
    // Hands what a hosted match holds to the clean-up worker: it stops the
    // tunnel and the server and closes the relay lobby.
    void retire_local_server(std::unique_ptr<platform::LocalServerProcess> server,
                             std::unique_ptr<platform::RelayHostTunnel> tunnel,
                             std::optional<RelayLobby> lobby, RelayLobbyClose close,
                             core::DeferredCleanupQueue::Reservation reservation);

    // The frontend's services, and the other rooms through their functions.
    HostingServices services_;

    // The hosting state: whether a start runs, whether its start worker runs,
    // and whether the previous server's clean-up holds its slot (or a start
    // the player canceled still winds down on its worker).
    bool local_match_starting = false;
    bool local_server_cleanup_pending = false;  // the previous server's clean-up holds its slot
    bool local_server_launching = false;        // the worker of the current start runs
    LocalHostState local_host;
    // The relay lobbies of public matches: the identity service's, unless the
    // start-up stand-ins bring their own.
    RelayLobbyService relay_lobbies;
    RoomAdminClaim room_admin_claim;
};

}  // namespace quarrion::frontend
