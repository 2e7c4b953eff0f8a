// The Steam runtime itself: finding and binding the library, initialising
// Steamworks, the dispatch thread, call results and the status router.
#include "platform/steam/steam_networking.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/diagnostic.h"
#include "core/environment_lock.h"
#include "platform/steam/steam_runtime_impl.h"

namespace quarrion::platform {

namespace {

constexpr const char* library_name = "libsteam_api.so";
// Pause between checks in the polling loops of start(), wait_for_relays() and
// wait_for_call_result(), so each may notice its answer up to about 50 ms after it arrived.
constexpr auto wait_poll = std::chrono::milliseconds(50);
// A call result larger than this is not one of ours; it is refused.
constexpr std::uint32_t call_result_limit = 1u << 20;
// Completions for calls nobody here waits for also land in this map. Once 64 are held, one is
// dropped before the next goes in, which keeps the map from growing for the whole run.
constexpr std::size_t unclaimed_completion_limit = 64;

// Fn is deduced from the slot, so the cast takes whatever signature the slot declares. The
// compiler cannot check that against the library, so a slot's type must match the named function
// exactly. A missing name leaves the slot untouched, which bind_optional relies on.
template <typename Fn>
bool bind(void* library, const char* name, Fn& slot) {
    void* symbol = dlsym(library, name);
    if (!symbol) return false;
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

// Binds the required names in lookup order; the first one missing is named.
const char* bind_required(SteamNetworkingRuntime::Impl& s) {
    void* lib = s.library;
// Each use returns from bind_required itself, so the first missing name ends the binding and the
// slots after it stay unbound.
#define QUARRION_STEAM_BIND(name, slot) \
    if (!bind(lib, name, s.slot)) return name;
    QUARRION_STEAM_BIND("SteamAPI_InitFlat", init_flat)
    QUARRION_STEAM_BIND("SteamAPI_Shutdown", shutdown)
    QUARRION_STEAM_BIND("SteamAPI_ManualDispatch_Init", manual_dispatch_init)
    QUARRION_STEAM_BIND("SteamAPI_GetHSteamPipe", get_pipe)
    QUARRION_STEAM_BIND("SteamAPI_ManualDispatch_RunFrame", run_frame)
    QUARRION_STEAM_BIND("SteamAPI_ManualDispatch_GetNextCallback", get_next_callback)
    QUARRION_STEAM_BIND("SteamAPI_ManualDispatch_FreeLastCallback", free_last_callback)
    QUARRION_STEAM_BIND("SteamAPI_SteamNetworkingSockets_SteamAPI_v013", networking_sockets)
    QUARRION_STEAM_BIND("SteamAPI_SteamNetworkingUtils_SteamAPI_v004", networking_utils)
    QUARRION_STEAM_BIND("SteamAPI_SteamUser_v023", user)
    QUARRION_STEAM_BIND("SteamAPI_SteamFriends_v018", friends)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_SetRichPresence", set_rich_presence)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_ClearRichPresence", clear_rich_presence)
    QUARRION_STEAM_BIND("SteamAPI_ManualDispatch_GetAPICallResult", get_api_call_result)
    QUARRION_STEAM_BIND("SteamAPI_SteamMatchmaking_v009", matchmaking)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_CreateLobby", create_lobby)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_SetLobbyData", set_lobby_data)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_GetLobbyData", get_lobby_data)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_LeaveLobby", leave_lobby)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_RequestLobbyList", request_lobby_list)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_GetLobbyByIndex", get_lobby_by_index)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_AddRequestLobbyListResultCountFilter",
                        add_result_count_filter)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_AddRequestLobbyListDistanceFilter",
                        add_distance_filter)
    QUARRION_STEAM_BIND("SteamAPI_ISteamMatchmaking_GetNumLobbyMembers", get_num_lobby_members)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_GetFriendCount", get_friend_count)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_GetFriendByIndex", get_friend_by_index)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_GetFriendPersonaName", get_friend_persona_name)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_GetFriendRichPresence", get_friend_rich_presence)
    QUARRION_STEAM_BIND("SteamAPI_SteamUserStats_v013", user_stats)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_SetAchievement", set_achievement)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_GetAchievement", get_achievement)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_SetStatInt32", set_stat_int32)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_GetStatInt32", get_stat_int32)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_IndicateAchievementProgress",
                        indicate_achievement_progress)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUserStats_StoreStats", store_stats)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingUtils_InitRelayNetworkAccess",
                        init_relay_network_access)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingUtils_GetRelayNetworkStatus",
                        get_relay_network_status)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_CreateListenSocketP2P",
                        create_listen_socket_p2p)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_ConnectP2P", connect_p2p)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_CreateListenSocketIP",
                        create_listen_socket_ip)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_ConnectByIPAddress",
                        connect_by_ip_address)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_AcceptConnection", accept_connection)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_CloseConnection", close_connection)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_CloseListenSocket", close_listen_socket)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_CreatePollGroup", create_poll_group)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_DestroyPollGroup", destroy_poll_group)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_SetConnectionPollGroup",
                        set_connection_poll_group)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_ReceiveMessagesOnPollGroup",
                        receive_on_poll_group)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_ReceiveMessagesOnConnection",
                        receive_on_connection)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_SendMessageToConnection", send_message)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_GetConnectionRealTimeStatus",
                        get_real_time_status)
    QUARRION_STEAM_BIND("SteamAPI_SteamNetworkingMessage_t_Release", release_message)
    QUARRION_STEAM_BIND("SteamAPI_ISteamNetworkingSockets_GetConnectionInfo", get_connection_info)
    QUARRION_STEAM_BIND("SteamAPI_ISteamUser_GetSteamID", get_steam_id)
    QUARRION_STEAM_BIND("SteamAPI_ISteamFriends_GetPersonaName", get_persona_name)
#undef QUARRION_STEAM_BIND
    return nullptr;
}

// Optional names; a later interface version overwrites an earlier one.
void bind_optional(SteamNetworkingRuntime::Impl& s) {
    // The results of bind are ignored here: without v011 the utils slot keeps what v010 gave it,
    // and with neither it stays unset. Code that uses these slots has to test them first, as run()
    // and read_launch_command_line() do.
    void* lib = s.library;
    bind(lib, "SteamAPI_SteamUtils_v010", s.utils);
    bind(lib, "SteamAPI_SteamUtils_v011", s.utils);
    bind(lib, "SteamAPI_ISteamUtils_IsOverlayEnabled", s.is_overlay_enabled);
    bind(lib, "SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialogConnectString",
         s.invite_connect_string);
    bind(lib, "SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialog", s.invite_lobby);
    bind(lib, "SteamAPI_ISteamMatchmaking_JoinLobby", s.join_lobby);
    bind(lib, "SteamAPI_ISteamMatchmaking_GetLobbyOwner", s.get_lobby_owner);
    bind(lib, "SteamAPI_SteamApps_v008", s.apps);
    bind(lib, "SteamAPI_SteamApps_v009", s.apps);
    bind(lib, "SteamAPI_ISteamApps_GetLaunchCommandLine", s.get_launch_command_line);
}

// The working folder is never searched: a library dropped there would run
// inside the client.
std::vector<std::string> library_candidates(const SteamNetworkingRuntimeConfig& config) {
    // Order is preference, because start() keeps the first candidate that loads. With path /a/x.so
    // and directory /b the list is /a/x.so, /b/libsteam_api.so, libsteam_api.so. The last has no
    // slash, so dlopen looks for it on the loader's own search path.
    std::vector<std::string> candidates;
    if (!config.library_path.empty()) candidates.push_back(config.library_path.string());
    if (!config.library_directory.empty())
        candidates.push_back((config.library_directory / library_name).string());
    candidates.emplace_back(library_name);
    return candidates;
}

// Turns the message buffer of a failed init into text fit for the log and the caller's error. A
// buffer that starts with a zero byte gives the fixed sentence instead of an empty reason.
std::string init_reason(const char* message) {
    const std::string text = bounded_text(message, sw::init_message_size);
    return text.empty() ? "Steam is not running" : printable(text);
}

// Copies instead of casting the pointer, since ids in callback payloads may sit at offsets not
// aligned for a 64-bit read, such as offset 4 in undo_late_lobby(). The caller must have checked
// that 8 bytes are there.
std::uint64_t read_u64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

std::uint32_t read_u32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

}  // namespace

// Splits the duration for nanosleep: 1500 ms becomes 1 s and 500,000,000 ns. When a signal
// interrupts the sleep, nanosleep writes back the time left, so the loop resumes with the
// remainder rather than starting over. Any other error ends it.
void steam_sleep(std::chrono::milliseconds duration) {
    timespec remaining{static_cast<time_t>(duration.count() / 1000),
                       static_cast<long>(duration.count() % 1000) * 1'000'000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Reads a fixed-size field that may lack a terminator: the text ends at the first zero byte, or at
// size if there is none, so a full 256-byte field gives 256 characters. Null gives an empty
// string.
std::string bounded_text(const char* text, std::size_t size) {
    if (!text) return {};
    const void* zero = std::memchr(text, 0, size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
    return std::string(text, length);
}

// Replaces each control byte with '?' so that text from outside cannot break up a log line: "a",
// newline, "b" becomes "a?b". The length stays the same.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Without the cast, bytes of 128 and up would be negative where char is signed, would pass
        // the test below 32, and UTF-8 names would turn into question marks.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return out;
}

// Steam reads the app id from the environment while it initialises, so this has to run before each
// init attempt, including the one with the fallback id.
void set_steam_app_environment(std::uint32_t app_id) {
    const std::string text = std::to_string(app_id);
    core::set_environment_value("SteamAppId", text);
    core::set_environment_value("SteamGameId", text);
}

// ---- status router -------------------------------------------------------

StatusRouter& StatusRouter::instance() {
    static StatusRouter router;
    return router;
}

// The token is what remove() needs later. It is raised and returned under the lock, so two threads
// adding at once get different ones.
std::uint64_t StatusRouter::add(SteamStatusHandler handler) {
    const std::lock_guard guard(lock);
    handlers.emplace_back(++last_token, std::move(handler));
    return last_token;
}

// Takes the lock that dispatch() holds while handlers run. When called from another thread it
// therefore waits for a running dispatch, and once it returns the handler is no longer called, so
// what it captured may be released. An unknown token removes nothing.
void StatusRouter::remove(std::uint64_t token) {
    const std::lock_guard guard(lock);
    std::erase_if(handlers, [token](const auto& entry) { return entry.first == token; });
}

// Handlers run in the order they were added, on the thread that delivers the event and with the
// lock held. A slow handler delays the ones after it as well as add() and remove() on other
// threads.
void StatusRouter::dispatch(const sw::SteamNetConnectionStatusChangedCallback& event) {
    const std::lock_guard guard(lock);
    for (const auto& entry : handlers)
        entry.second(event);
}

// A plain function that leads into the same router as handle_callback(), for use where a C
// function pointer is wanted. A null event is dropped.
void on_connection_status_changed(sw::SteamNetConnectionStatusChangedCallback* event) {
    if (event) StatusRouter::instance().dispatch(*event);
}

// ---- runtime ---------------------------------------------------------------

SteamNetworkingRuntime::SteamNetworkingRuntime() = default;
SteamNetworkingRuntime::~SteamNetworkingRuntime() {
    stop();
}

// Builds everything in a local Impl and publishes it as state only at the end. A failure at any
// step leaves state empty, with the reason in error, so start() can be called again.
bool SteamNetworkingRuntime::start(SteamNetworkingRuntimeConfig config, std::string& error) {
    error.clear();
    if (state) {
        error = "the Steam runtime is already started";
        return false;
    }
    auto fresh = std::make_unique<Impl>();
    fresh->config = std::move(config);
    Impl& s = *fresh;

    for (const std::string& candidate : library_candidates(s.config)) {
        // RTLD_NOW resolves the library's own undefined functions here, so a library that cannot
        // be used fails at load and the next candidate is tried. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded later; they are reached through dlsym on this handle.
        s.library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s.library) break;
    }
    if (!s.library) {
        error = "the Steamworks library is not installed beside the game";
        return false;
    }
    // For failures after the library is loaded and before Steam is initialised: it only closes the
    // library, and does not call shutdown or stop a thread. A failure added after a successful
    // init would need both.
    auto fail = [&](std::string reason) {
        error = std::move(reason);
        dlclose(s.library);
        return false;
    };
    if (const char* missing = bind_required(s))
        return fail(std::string("the installed Steamworks library has no ") + missing);
    bind_optional(s);

    std::uint32_t accepted = s.config.app_id;
    set_steam_app_environment(accepted);
    std::array<char, sw::init_message_size> message{};
    if (s.init_flat(message.data()) != sw::init_ok) {
        const std::string reason = init_reason(message.data());
        const std::uint32_t fallback = s.config.fallback_app_id;
        // A fallback of 0 means there is none, and one equal to the first id would only repeat the
        // refused attempt. Both cases report the first reason.
        if (fallback == 0 || fallback == s.config.app_id) return fail(reason);
        steam_log("app " + std::to_string(s.config.app_id) + " refused (" + reason + "), using " +
                  std::to_string(fallback));
        accepted = fallback;
        set_steam_app_environment(accepted);
        // Clears the first refusal, so that a second failure that writes no message is not
        // reported with the old one.
        message[0] = 0;
        if (s.init_flat(message.data()) != sw::init_ok) return fail(init_reason(message.data()));
    }
    // From here callbacks are pulled by hand through the pipe. This must come after a successful
    // init and before run() starts, because run() reads s.pipe without checking it.
    s.manual_dispatch_init();
    s.pipe = s.get_pipe();
    // The id is read back from the environment, so the value reported by app_id() is the one this
    // process carries; accepted serves only when the variable is unset.
    const std::optional<std::string> active = core::environment_value("SteamAppId");
    s.active_app_id =
        active ? static_cast<std::uint32_t>(std::strtoul(active->c_str(), nullptr, 10)) : accepted;
    if (void* user = s.user()) s.steam_id = s.get_steam_id(user);
    if (void* friends = s.friends()) {
        if (const char* name = s.get_persona_name(friends)) {
            const std::lock_guard guard(s.state_lock);
            s.persona_name = bounded_text(name, 128);
        }
    }
    // Only starts the relay setup, which goes on in the background. run() asks for its status on
    // each pass and sets relays_available.
    if (void* utils = s.networking_utils()) s.init_relay_network_access(utils);

    // The thread holds a reference to the Impl itself. Moving fresh into state below moves only
    // the pointer, so the reference stays valid until stop() has joined the thread and reset
    // state.
    s.dispatch = std::jthread([&s](std::stop_token stop) { s.run(std::move(stop)); });

    const auto wait_start = std::chrono::steady_clock::now();
    // The thread must already be running, since it is what sets the flag. Running out of
    // relay_wait is no failure: start() still succeeds and the log says the relays are
    // unavailable.
    while (!s.relays_available &&
           std::chrono::steady_clock::now() - wait_start < s.config.relay_wait)
        steam_sleep(wait_poll);

    s.ready = true;
    state = std::move(fresh);
    steam_log("runtime ready: app=" + std::to_string(s.active_app_id.load()) +
              " id=" + std::to_string(s.steam_id.load()) +
              " relays=" + (s.relays_available ? "ready" : "unavailable"));
    steam_log("overlay renderer not loaded; Shift+Tab will not work in this run");
    return true;
}

// The order matters. The thread calls into the library on every pass, so it is joined before
// shutdown; shutdown is itself a function in the library, so it precedes dlclose; and state goes
// last because it holds the handle. Without a started runtime this does nothing, so the destructor
// may follow an explicit stop().
void SteamNetworkingRuntime::stop() {
    if (!state) return;
    state->ready = false;
    state->dispatch.request_stop();
    if (state->dispatch.joinable()) state->dispatch.join();
    state->shutdown();
    dlclose(state->library);
    state.reset();
}

// False until start() has finished, since state is assigned last there, and false again as soon as
// stop() begins.
bool SteamNetworkingRuntime::ready() const {
    return state && state->ready;
}

// The address points into the loaded library, so it must not be used after stop() has closed it.
// Gives null before start(), for a null name, or for a name the library lacks.
void* SteamNetworkingRuntime::steamworks_symbol(const char* name) const {
    if (!state || !name) return nullptr;
    return dlsym(state->library, name);
}

std::uint64_t SteamNetworkingRuntime::steam_id() const {
    return state ? state->steam_id.load() : 0;
}

// Returns a copy made under the lock, so the caller holds no reference into the runtime's state.
std::string SteamNetworkingRuntime::persona_name() const {
    if (!state) return {};
    const std::lock_guard guard(state->state_lock);
    return state->persona_name;
}

std::uint32_t SteamNetworkingRuntime::app_id() const {
    return state ? state->active_app_id.load() : 0;
}

SteamRelayStatus SteamNetworkingRuntime::relay_status() const {
    if (!state) return {};
    const std::lock_guard guard(state->state_lock);
    return {state->relays_available.load(), state->relay_detail};
}

// Blocks the caller for up to timeout. It must not be called from a service: services run on the
// dispatch thread, which would then never reach the line that sets the flag. A timeout of 0 only
// reports the present state.
bool SteamNetworkingRuntime::wait_for_relays(std::chrono::seconds timeout) {
    if (!state) return false;
    if (state->relays_available) return true;
    const auto begin = std::chrono::steady_clock::now();
    while (!state->relays_available && std::chrono::steady_clock::now() - begin < timeout)
        steam_sleep(wait_poll);
    if (state->relays_available) {
        steam_log("relay network ready: " + relay_status().detail);
        return true;
    }
    steam_log("the relay network is still unavailable after waiting");
    return false;
}

std::string SteamNetworkingRuntime::last_error() const {
    if (!state) return {};
    const std::lock_guard guard(state->state_lock);
    return state->last_error;
}

// The service runs on the dispatch thread once per pass, roughly every millisecond, so it must be
// brief. Services are kept in the Impl and vanish with stop(); after a restart they have to be
// added again. A return of 0 means the runtime was not started.
std::uint64_t SteamNetworkingRuntime::add_service(std::function<void()> service) {
    if (!state) return 0;
    const std::lock_guard guard(state->service_lock);
    state->services.emplace_back(++state->last_service_token, std::move(service));
    return state->last_service_token;
}

// Waits for a pass over the services that is under way on the dispatch thread, so after it returns
// to another thread the service no longer runs and its captures may be destroyed.
void SteamNetworkingRuntime::remove_service(std::uint64_t token) {
    if (!state) return;
    const std::lock_guard guard(state->service_lock);
    std::erase_if(state->services, [token](const auto& entry) { return entry.first == token; });
}

// ---- dispatch thread -------------------------------------------------------

void SteamNetworkingRuntime::Impl::run(std::stop_token stop) {
    auto next_probe = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        run_frame(pipe);
        sw::CallbackMsg message{};
        // The payload belongs to Steam and lasts only until free_last_callback, so
        // handle_callback() must copy whatever it keeps. Each callback taken is freed before the
        // next is asked for, even one without a payload.
        while (get_next_callback(pipe, &message)) {
            if (message.m_pubParam) handle_callback(message);
            free_last_callback(pipe);
            message = {};
        }
        // Looks for the overlay about once a second until it is seen, then stops looking. Without
        // the optional utils functions the question is never asked.
        if (!overlay_enabled && std::chrono::steady_clock::now() >= next_probe) {
            if (utils && is_overlay_enabled) {
                void* interface = utils();
                if (interface && is_overlay_enabled(interface)) {
                    overlay_enabled = true;
                    steam_log("overlay enabled in this process (Shift+Tab)");
                }
            }
            next_probe += std::chrono::seconds(1);
        }
        {
            const std::lock_guard guard(service_lock);
            for (const auto& entry : services)
                entry.second();
        }
        sw::SteamRelayNetworkStatus status{};
        std::int32_t availability = 0;
        if (void* interface = networking_utils())
            availability = get_relay_network_status(interface, &status);
        // Ends the waits in start() and wait_for_relays(). It is set again on every pass, so it
        // falls back to false if the network is lost.
        relays_available = availability == sw::availability_current;
        {
            const std::lock_guard guard(state_lock);
            relay_detail = bounded_text(status.m_debugMsg, sizeof(status.m_debugMsg));
        }
        steam_sleep(std::chrono::milliseconds(1));
    }
}

void SteamNetworkingRuntime::Impl::handle_callback(const sw::CallbackMsg& message) {
    // A negative size becomes 0, so the size checks below refuse it instead of seeing a huge
    // unsigned number. Every case that reads the payload checks its size first.
    const std::size_t size =
        message.m_cubParam > 0 ? static_cast<std::size_t>(message.m_cubParam) : 0;
    const std::uint8_t* param = message.m_pubParam;
    switch (message.m_iCallback) {
        case sw::callback_overlay_activated:
            if (size < 12) return;
            if (param[0] != 0) {
                ++overlay_activations;
                overlay_active = true;
                steam_log("overlay opened");
            } else {
                overlay_active = false;
                steam_log("overlay closed");
            }
            return;
        case sw::callback_lobby_join_requested: {
            // Two 8-byte ids, the lobby at 0 and the friend at 8, make 16 bytes.
            if (size < 16) return;
            const std::uint64_t lobby = read_u64(param);
            const std::uint64_t friend_id = read_u64(param + 8);
            steam_log("lobby join requested through Steam: " + std::to_string(lobby));
            // A request carries either a lobby id or a connect text: here the text is empty, while
            // the two other cases that queue one pass lobby 0. A relaunch also has no friend, so
            // its last field is 0.
            if (lobby != 0) queue_join({"", lobby, friend_id});
            return;
        }
        case sw::callback_rich_presence_join_requested: {
            // 264 is the 8-byte friend id plus the 256-byte connect text, which is read with a
            // bound in case it fills the field.
            if (size < 264) return;
            const std::uint64_t friend_id = read_u64(param);
            std::string connect = bounded_text(reinterpret_cast<const char*>(param + 8), 256);
            steam_log("join requested through Steam: " + printable(connect));
            if (!connect.empty()) queue_join({std::move(connect), 0, friend_id});
            return;
        }
        case sw::callback_call_completed:
            complete_call(param, size);
            return;
        case sw::callback_new_url_launch_parameters: {
            // The payload is not read for this one; the new line is asked for separately. An empty
            // line, also the result when the optional functions are absent, queues nothing.
            std::string line = read_launch_command_line();
            steam_log("relaunched by Steam with: " + printable(line));
            if (!line.empty()) queue_join({std::move(line), 0, 0});
            return;
        }
        case sw::callback_connection_status_changed: {
            sw::SteamNetConnectionStatusChangedCallback event;
            if (size < sizeof(event)) return;
            // Copied into a properly aligned local, so handlers do not work on Steam's buffer.
            std::memcpy(&event, param, sizeof(event));
            StatusRouter::instance().dispatch(event);
            return;
        }
        default:
            return;
    }
}

// Reads the call handle at 0, the callback id at 8 and the result size at 12, 16 bytes in all.
// Then one of three things happens: an abandoned call is fetched and undone, a pending one is
// fetched and stored for its waiter, and an unknown one is only noted.
void SteamNetworkingRuntime::Impl::complete_call(const std::uint8_t* param, std::size_t size) {
    if (size < 16 || !get_api_call_result) return;
    const sw::SteamAPICall call = read_u64(param);
    const auto callback_id = static_cast<std::int32_t>(read_u32(param + 8));
    const std::uint32_t result_size = read_u32(param + 12);
    std::optional<SteamCallPurpose> late;  // set when the waiter gave up already
    {
        const std::lock_guard guard(call_lock);
        if (const auto abandoned = abandoned_calls.find(call); abandoned != abandoned_calls.end()) {
            late = abandoned->second;
            abandoned_calls.erase(abandoned);
        } else if (!pending_calls.contains(call)) {
            // Not waited for yet: its waiter may still be between the call
            // and its registration, or it is someone else's, such as the
            // Workshop's.
            if (unclaimed_completions.size() >= unclaimed_completion_limit)
                unclaimed_completions.erase(unclaimed_completions.begin());
            // Only the id and size are noted. The bytes stay with Steam until
            // wait_for_call_result() finds this entry and fetches them itself.
            unclaimed_completions[call] = {callback_id, result_size};
            return;
        }
    }
    // Fetched without the lock, so waiters are not held up by the call into Steam. A waiter may
    // time out meanwhile, which is why its state is looked up again below.
    std::optional<std::vector<std::uint8_t>> buffer =
        fetch_call_result(call, callback_id, result_size);
    if (!buffer) {
        const std::lock_guard guard(call_lock);
        pending_calls.erase(call);
        return;
    }
    if (!late) {
        const std::lock_guard guard(call_lock);
        if (pending_calls.contains(call)) {
            // The call stays in pending_calls until take_call_result() removes both entries, or
            // the waiter times out and does so.
            call_results.try_emplace(call, std::move(*buffer));
            return;
        }
        // The waiter gave up while the result was fetched.
        const auto abandoned = abandoned_calls.find(call);
        // The waiter is gone and left no purpose to undo, so the result is dropped.
        if (abandoned == abandoned_calls.end()) return;
        late = abandoned->second;
        abandoned_calls.erase(abandoned);
    }
    undo_late_lobby(*late, *buffer);
}

std::optional<std::vector<std::uint8_t>> SteamNetworkingRuntime::Impl::fetch_call_result(
    sw::SteamAPICall call, std::int32_t callback_id, std::uint32_t size) {
    // Checked before the buffer is allocated. The limit of 1,048,576 bytes also keeps the cast of
    // size to a signed 32-bit value below in range.
    if (size > call_result_limit) {
        steam_log("refused an asynchronous Steam result of " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(size);
    bool failed = false;
    const bool got = get_api_call_result(pipe, call, buffer.data(), static_cast<std::int32_t>(size),
                                         callback_id, &failed);
    // Both must be checked: the fetch can succeed while the call it reports on failed, which only
    // the failed flag tells.
    if (!got || failed) {
        steam_log("an asynchronous Steam call failed");
        return std::nullopt;
    }
    return buffer;
}

// A lobby created or entered after its waiter gave up would keep this user
// in it for the rest of the run; it is left at once.
void SteamNetworkingRuntime::Impl::undo_late_lobby(SteamCallPurpose purpose,
                                                   const std::vector<std::uint8_t>& result) {
    // Stays 0 unless the result shows that a lobby was really created or entered. A created lobby
    // has its code at 0 and its id at 4; an entered one has its id at 0 and counts only when the
    // value at 16 is 1.
    std::uint64_t lobby = 0;
    if (purpose == SteamCallPurpose::create_lobby && result.size() >= sizeof(sw::LobbyCreated)) {
        std::int32_t code = 0;
        std::memcpy(&code, result.data(), sizeof(code));
        if (code == sw::result_ok) lobby = read_u64(result.data() + 4);
    } else if (purpose == SteamCallPurpose::join_lobby && result.size() >= sizeof(sw::LobbyEnter)) {
        if (read_u32(result.data() + 16) == 1) lobby = read_u64(result.data());
    }
    if (lobby == 0) return;
    if (void* interface = matchmaking()) leave_lobby(interface, lobby);
    steam_log("left lobby " + std::to_string(lobby) + ", whose answer came too late");
}

// Hands a result out once: the bytes are moved to the caller and the call is forgotten in both
// collections. Nothing is returned while the answer is still to come.
std::optional<std::vector<std::uint8_t>> SteamNetworkingRuntime::Impl::take_call_result(
    sw::SteamAPICall call) {
    const std::lock_guard guard(call_lock);
    const auto found = call_results.find(call);
    if (found == call_results.end()) return std::nullopt;
    std::vector<std::uint8_t> bytes = std::move(found->second);
    call_results.erase(found);
    pending_calls.erase(call);
    return bytes;
}

// Blocks the calling thread, which must not be the dispatch thread, as that is the one that stores
// the answers. Nothing is returned on failure or timeout.
std::optional<std::vector<std::uint8_t>> SteamNetworkingRuntime::Impl::wait_for_call_result(
    sw::SteamAPICall call, std::chrono::seconds timeout, SteamCallPurpose purpose) {
    std::optional<UnclaimedCompletion> answered;
    {
        // Looking for an early answer and registering happen under one lock. complete_call() takes
        // the same lock, so it either finds the call pending or has already left its note here;
        // done in two steps, an answer could fall between them.
        const std::lock_guard guard(call_lock);
        if (const auto found = unclaimed_completions.find(call);
            found != unclaimed_completions.end()) {
            answered = found->second;
            unclaimed_completions.erase(found);
        } else {
            pending_calls.insert(call);
        }
    }
    // Answered before this waiter registered: the dispatcher left it here.
    if (answered) return fetch_call_result(call, answered->callback_id, answered->size);
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < timeout) {
        if (std::optional<std::vector<std::uint8_t>> result = take_call_result(call)) return result;
        steam_sleep(wait_poll);
    }
    // Timed out: the handle is dropped, and an answer already stored or still
    // to come is undone rather than kept.
    std::optional<std::vector<std::uint8_t>> stored;
    {
        // Withdrawing the call, looking for a stored answer and marking it abandoned are one step,
        // so complete_call() cannot see the call as neither pending nor abandoned. For purpose
        // other no mark is left, and a later completion goes to unclaimed_completions.
        const std::lock_guard guard(call_lock);
        pending_calls.erase(call);
        if (const auto found = call_results.find(call); found != call_results.end()) {
            stored = std::move(found->second);
            call_results.erase(found);
        } else if (purpose != SteamCallPurpose::other) {
            abandoned_calls.emplace(call, purpose);
        }
    }
    if (stored) undo_late_lobby(purpose, *stored);
    return std::nullopt;
}

// Holds at most 16 requests: a seventeenth pushes out the oldest, so the newest is always kept.
void SteamNetworkingRuntime::Impl::queue_join(SteamJoinRequest request) {
    const std::lock_guard guard(join_lock);
    while (join_requests.size() >= 16)
        join_requests.pop_front();
    join_requests.push_back(std::move(request));
}

std::string SteamNetworkingRuntime::Impl::read_launch_command_line() const {
    if (!apps || !get_launch_command_line) return {};
    void* interface = apps();
    if (!interface) return {};
    std::array<char, 1024> buffer{};
    const std::int32_t count = get_launch_command_line(interface, buffer.data(), 1024);
    if (count <= 0) return {};
    // Steam's count is capped at the buffer's 1024 bytes, and the text still ends at a zero byte
    // before that. A count of 2000 reads at most 1024 bytes, a count of 12 at most 12.
    const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(count), buffer.size());
    return bounded_text(buffer.data(), limit);
}

}  // namespace quarrion::platform
