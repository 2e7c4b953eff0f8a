/*
 * Declares the state behind the Steam runtime: the table of entry points taken from the Steam
 * library, the results of asynchronous calls, and the queues that pass work between threads. An
 * operation typically fetches an interface pointer from one slot, passes it to a second slot and,
 * if that returns a call handle, gives the handle to wait_for_call_result with a timeout and a
 * purpose. Connection-status events take another path, through StatusRouter to the handlers
 * registered there. Shared data is either atomic or kept beside a mutex, so hold the matching lock
 * before touching a container.
 */
#pragma once
// The runtime's inside, shared by its sources and the two tunnels; not for
// other code.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/diagnostic.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steamworks_flat.h"

namespace quarrion::platform {

namespace sw = steamworks;

// What a call result was issued for, so that one arriving after its waiter
// gave up can be undone.
enum class SteamCallPurpose : std::uint8_t { other, create_lobby, join_lobby };

// A null slot is an entry point that is not bound. The required ones are called without a test
// once the runtime is started, whereas each optional one needs its own null check at the point of
// use.
struct SteamNetworkingRuntime::Impl {
    void* library = nullptr;

    // Required entry points, in lookup order.
    sw::InitFlatFn init_flat = nullptr;
    sw::VoidFn shutdown = nullptr;
    sw::VoidFn manual_dispatch_init = nullptr;
    sw::GetPipeFn get_pipe = nullptr;
    sw::RunFrameFn run_frame = nullptr;
    // Under manual dispatch a fetched callback has to be released with free_last_callback before
    // the next is fetched, and its data must not be used after that.
    sw::GetNextCallbackFn get_next_callback = nullptr;
    sw::FreeLastCallbackFn free_last_callback = nullptr;
    // Slots of type InterfaceFn take no argument and return the interface that the other functions
    // expect as their first one. The result can be null, so callers test it each time.
    sw::InterfaceFn networking_sockets = nullptr;
    sw::InterfaceFn networking_utils = nullptr;
    sw::InterfaceFn user = nullptr;
    sw::InterfaceFn friends = nullptr;
    sw::InitRelayNetworkAccessFn init_relay_network_access = nullptr;
    sw::GetRelayNetworkStatusFn get_relay_network_status = nullptr;
    sw::CreateListenSocketP2PFn create_listen_socket_p2p = nullptr;
    sw::CreateListenSocketIPFn create_listen_socket_ip = nullptr;
    sw::ConnectByIPAddressFn connect_by_ip_address = nullptr;
    sw::ConnectP2PFn connect_p2p = nullptr;
    sw::AcceptConnectionFn accept_connection = nullptr;
    sw::CloseConnectionFn close_connection = nullptr;
    sw::CloseListenSocketFn close_listen_socket = nullptr;
    sw::CreatePollGroupFn create_poll_group = nullptr;
    sw::DestroyPollGroupFn destroy_poll_group = nullptr;
    sw::SetConnectionPollGroupFn set_connection_poll_group = nullptr;
    sw::ReceiveOnPollGroupFn receive_on_poll_group = nullptr;
    sw::ReceiveOnConnectionFn receive_on_connection = nullptr;
    sw::SendMessageFn send_message = nullptr;
    sw::GetRealTimeStatusFn get_real_time_status = nullptr;
    // A received message belongs to the receiver until it is given back through this function.
    sw::MessageReleaseFn release_message = nullptr;
    sw::GetConnectionInfoFn get_connection_info = nullptr;
    sw::GetSteamIDFn get_steam_id = nullptr;
    sw::GetPersonaNameFn get_persona_name = nullptr;
    sw::SetRichPresenceFn set_rich_presence = nullptr;
    sw::ClearRichPresenceFn clear_rich_presence = nullptr;
    sw::GetAPICallResultFn get_api_call_result = nullptr;
    sw::InterfaceFn matchmaking = nullptr;
    sw::CreateLobbyFn create_lobby = nullptr;
    sw::SetLobbyDataFn set_lobby_data = nullptr;
    sw::GetLobbyDataFn get_lobby_data = nullptr;
    sw::LeaveLobbyFn leave_lobby = nullptr;
    sw::RequestLobbyListFn request_lobby_list = nullptr;
    sw::GetLobbyByIndexFn get_lobby_by_index = nullptr;
    // Both filters share one type, so swapping them would compile and send the result count as a
    // distance.
    sw::AddIntFilterFn add_result_count_filter = nullptr;
    sw::AddIntFilterFn add_distance_filter = nullptr;
    sw::GetNumLobbyMembersFn get_num_lobby_members = nullptr;
    sw::GetFriendCountFn get_friend_count = nullptr;
    sw::GetFriendByIndexFn get_friend_by_index = nullptr;
    sw::GetFriendPersonaNameFn get_friend_persona_name = nullptr;
    sw::GetFriendRichPresenceFn get_friend_rich_presence = nullptr;
    sw::InterfaceFn user_stats = nullptr;
    sw::NameFn set_achievement = nullptr;
    sw::GetAchievementFn get_achievement = nullptr;
    sw::SetStatInt32Fn set_stat_int32 = nullptr;
    sw::GetStatInt32Fn get_stat_int32 = nullptr;
    sw::IndicateProgressFn indicate_achievement_progress = nullptr;
    sw::StoreStatsFn store_stats = nullptr;

    // Optional slots.
    sw::InterfaceFn utils = nullptr;
    sw::IsOverlayEnabledFn is_overlay_enabled = nullptr;
    sw::InviteConnectStringFn invite_connect_string = nullptr;
    sw::InviteLobbyFn invite_lobby = nullptr;
    sw::JoinLobbyFn join_lobby = nullptr;
    sw::GetLobbyOwnerFn get_lobby_owner = nullptr;
    sw::InterfaceFn apps = nullptr;
    sw::GetLaunchCommandLineFn get_launch_command_line = nullptr;

    SteamNetworkingRuntimeConfig config;
    mutable std::mutex state_lock;
    std::jthread dispatch;
    std::atomic<bool> ready{false};
    std::atomic<std::uint64_t> steam_id{0};
    // Stays 0 until an app id is set; tracking_enabled reads 0 as a reason to leave statistics
    // alone.
    std::atomic<std::uint32_t> active_app_id{0};
    std::string persona_name;
    std::string relay_detail;
    std::atomic<bool> relays_available{false};
    std::atomic<bool> overlay_active{false};
    std::atomic<std::uint64_t> overlay_activations{0};
    bool overlay_enabled = false;  // dispatch thread only
    sw::HSteamPipe pipe = 0;
    std::string last_error;

    std::mutex service_lock;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> services;
    std::uint64_t last_service_token = 0;

    std::mutex call_lock;
    // Results are kept as raw bytes because each kind of call has its own layout. Whoever takes
    // one checks its size before reading fields.
    std::map<sw::SteamAPICall, std::vector<std::uint8_t>> call_results;
    std::set<sw::SteamAPICall> pending_calls;
    // The purpose is remembered per call because only some late results matter: a created or
    // joined lobby leaves the user inside it, a lobby list leaves nothing.
    std::map<sw::SteamAPICall, SteamCallPurpose> abandoned_calls;
    // Completions nobody waited for yet: Steam can answer before the call that
    // asked returns, and the Workshop's own calls land here too. They are not
    // fetched, so their owners still can; the oldest are forgotten.
    struct UnclaimedCompletion {
        // Together with the call handle these two values are what fetch_call_result takes, so a
        // result can still be fetched later from this entry.
        std::int32_t callback_id = 0;
        std::uint32_t size = 0;
    };
    std::map<sw::SteamAPICall, UnclaimedCompletion> unclaimed_completions;

    // Guards join_requests; take_join_requests holds it while it empties the queue.
    std::mutex join_lock;
    std::deque<SteamJoinRequest> join_requests;

    void run(std::stop_token stop);
    void handle_callback(const sw::CallbackMsg& message);
    void complete_call(const std::uint8_t* parameter, std::size_t size);
    std::optional<std::vector<std::uint8_t>> fetch_call_result(sw::SteamAPICall call,
                                                               std::int32_t callback_id,
                                                               std::uint32_t size);
    // Needs the purpose to read the bytes: a creation result starts with its result code, while a
    // join result carries its response at offset 16.
    void undo_late_lobby(SteamCallPurpose purpose, const std::vector<std::uint8_t>& result);
    std::optional<std::vector<std::uint8_t>> take_call_result(sw::SteamAPICall call);
    // Callers treat an empty optional as no answer in time. A result that is present says only
    // that Steam answered, so its size and result code still need checking.
    std::optional<std::vector<std::uint8_t>> wait_for_call_result(sw::SteamAPICall call,
                                                                  std::chrono::seconds timeout,
                                                                  SteamCallPurpose purpose);
    std::string read_launch_command_line() const;
    void queue_join(SteamJoinRequest request);
    // Folds an unbound slot and a missing interface into one null, so callers need a single test.
    void* sockets() const { return networking_sockets ? networking_sockets() : nullptr; }
};

using SteamStatusHandler = std::function<void(const sw::SteamNetConnectionStatusChangedCallback&)>;

// Forwards connection-status events to the tunnels, in registration order.
class StatusRouter {
public:
    // One shared instance is needed because on_connection_status_changed receives nothing but the
    // event and has no other way to find the handlers.
    static StatusRouter& instance();
    std::uint64_t add(SteamStatusHandler handler);
    void remove(std::uint64_t token);
    void dispatch(const sw::SteamNetConnectionStatusChangedCallback& event);

private:
    std::mutex lock;
    // Each handler is stored with a token because std::function objects cannot be compared, so
    // remove needs another way to find the right one.
    std::vector<std::pair<std::uint64_t, SteamStatusHandler>> handlers;
    std::uint64_t last_token = 0;
};

// The function Steamworks calls for connection-status changes (option 201).
void on_connection_status_changed(sw::SteamNetConnectionStatusChangedCallback* event);

// Must stay inline, as several sources include this header and would otherwise each define it.
inline void steam_log(std::string_view message) {
    core::diagnostic("steam", message);
}

// Sleeps the whole duration, also when a signal interrupts it.
void steam_sleep(std::chrono::milliseconds duration);

// Copies at most size bytes up to the first zero: bounded, whatever the input.
std::string bounded_text(const char* text, std::size_t size);

// Replaces control characters so that a peer's text stays one log line.
std::string printable(std::string_view text);

}  // namespace quarrion::platform
