/*
 * Starts, watches and ends a dedicated server as a child process, and decides beforehand whether
 * and how it can be started. start() picks a UDP port, turns the launch configuration into TOML
 * inside a fresh session folder, then forks the server with one end of a socket pair as its
 * standard input. The server reports back through a status file in that folder, which status()
 * accepts only if session, port and mode match. stop() sends the shutdown line, escalates to
 * signals, reaps the child and deletes the folder. Process id, control socket and folder live in
 * Impl, and start() calls stop() before replacing them.
 */
#include "platform/local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

// The client's own environment, which start() copies for the child apart from the names it
// overrides.
extern char** environ;

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

// A larger status file is not read at all and counts as unknown.
constexpr std::size_t status_file_max_bytes = 4'096;
// stop() spends these two limits one after the other, so a server that ignores both the shutdown
// line and SIGTERM holds the caller for about 7 seconds before SIGKILL.
constexpr auto stop_grace = std::chrono::seconds(5);
constexpr auto terminate_grace = std::chrono::seconds(2);
constexpr auto poll_interval = std::chrono::milliseconds(25);
constexpr int session_attempts = 64;
// The newline ends the command, since the control channel is a byte stream without message
// boundaries.
constexpr std::string_view shutdown_line = "shutdown\n";

// Leaves out l, I, O, 0 and 1, which makes 57 characters. Each must be an ASCII letter or digit,
// or the generated password would fail valid_local_room_admin_password.
constexpr std::string_view room_password_alphabet =
    "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view creator_token_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::string_view mode_keywords[] = {"tdm", "ctf", "cctf", "vip", "zom", "mh",
                                              "tc",  "dia", "dem",  "oc",  "ugc"};
// These come as a full set or not at all; valid_environment counts them against the size of this
// array.
constexpr std::string_view listing_variables[] = {
    "ZHQ_MASTER_URL",  "ZHQ_MASTER_WRITE_TOKEN", "ZHQ_PUBLIC_HOST",
    "ZHQ_PUBLIC_PORT", "ZHQ_PUBLIC_QUERY_PORT",  "ZHQ_SERVER_ID",
};
constexpr std::string_view extra_variables[] = {"ZHQ_RELAY_LOBBY_ID", "ZHQ_MATCH_RESULTS_DIRECTORY",
                                                "ZHQ_UGC_OWNER_ID"};
constexpr std::string_view difficulties[] = {"casual", "normal", "hard", "mixed"};

// Keeps session folder names apart within one process even when two starts read the same clock
// value.
std::atomic<std::uint64_t> session_counter{0};
std::atomic<LocalServerPortProbe> port_probe{LocalServerPortProbe::any_interface};

template <typename Range>
bool one_of(const Range& range, std::string_view value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// Accepts 1 to 512 bytes without control characters, tab excepted. Bytes from 0x80 up pass, so
// UTF-8 names work, but the limit counts bytes and not characters. 0x7F passes too and is escaped
// later by toml_quote.
bool plain_text(std::string_view text) {
    if (text.empty() || text.size() > 512) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || byte == 0x09;
    });
}

// Explicit ASCII ranges keep the result independent of the locale, and the absence of spaces lets
// the secret stand as one word in a chat command.
bool letters_and_digits(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The key is written to the TOML without quotes, so its characters must stay within those a bare
// key permits; the value is quoted and only has to be plain text.
bool valid_rule(const std::string& key, const std::string& value) {
    if (key.size() < 5 || key.size() > 96 || !key.starts_with("RULE_")) return false;
    const bool key_ok = std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return key_ok && plain_text(value);
}

// An empty map is valid; otherwise every name must be known and all six listing variables present.
// Map keys are unique, so the count reaches six only when none is missing. An extra variable
// alone, such as ZHQ_UGC_OWNER_ID, gives a count of 0 and is refused.
bool valid_environment(const std::map<std::string, std::string>& environment) {
    std::size_t listing = 0;
    for (const auto& [name, value] : environment) {
        if (!one_of(listing_variables, name) && !one_of(extra_variables, name)) return false;
        if (value.empty() || value.size() > 2'048) return false;
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return false;
        listing += one_of(listing_variables, name) ? 1 : 0;
    }
    return environment.empty() || listing == std::size(listing_variables);
}

// Generic UTF-8 with forward slashes, copied byte by byte because u8string holds char8_t and the
// callers need plain char.
std::string utf8_text(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

std::string generate_secret(std::size_t length, std::string_view alphabet) {
    // An empty alphabet would divide by zero, and one above 256 characters would make the limit 0,
    // so the loop below would reject every byte and never end.
    if (alphabet.empty() || alphabet.size() > 256) return {};
    std::random_device device;
    // Rejection sampling keeps every character equally likely.
    const unsigned limit = 256U - 256U % static_cast<unsigned>(alphabet.size());
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        const unsigned value = device() & 0xFFU;
        // With 57 characters the limit is 256 - 28 = 228, exactly four rounds of the alphabet.
        // Bytes 228 to 255 are drawn again, because keeping them would favour the first 28
        // characters.
        if (value >= limit) continue;
        out.push_back(alphabet[value % alphabet.size()]);
    }
    return out;
}

// A descriptor above 2 that no other child of the client inherits.
bool prepare_child_descriptor(int& descriptor) {
    if (descriptor > 2) return ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
    // A client started with a closed standard stream can receive 0, 1 or 2 here. The child's dup2
    // calls would then overwrite a descriptor still needed, or its later close would shut the new
    // standard stream. On failure the old descriptor stays with the caller, which closes it.
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    ::close(descriptor);
    descriptor = moved;
    return true;
}

// Resetting to -1 makes a second call harmless, which the error paths and repeated stop() calls
// rely on.
void close_descriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

// Whether the child still runs, without reaping it: 1 yes, 0 exited, -1 the
// inquiry failed.
int child_state(pid_t pid) {
    // Zeroed so that si_pid reads 0 when WNOHANG finds no exited child; that is how running and
    // exited are told apart.
    siginfo_t info{};
    int result = 0;
    do {
        // WNOWAIT leaves an exited child unreaped, so its process id cannot be reused before
        // stop() signals the group and collects it.
        result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return -1;
    return info.si_pid == 0 ? 1 : 0;
}

// Polls until the child has exited or the limit passes; the last state.
int wait_child(pid_t pid, std::chrono::steady_clock::duration limit) {
    // The steady clock keeps the limit unaffected by changes to the system time. The last sleep
    // may overrun the limit by about one poll interval.
    const auto end = std::chrono::steady_clock::now() + limit;
    int state = child_state(pid);
    while (state == 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(poll_interval);
        state = child_state(pid);
    }
    return state;
}

std::string system_message(const std::error_code& error) {
    return error.message();
}

}  // namespace

std::string toml_quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            case 0x22:
                out += "\\\"";
                break;
            case 0x5C:
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    // The escape takes six characters and a terminator, seven bytes in all.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u00%02X", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

// Checks everything before writing anything. Success begins with a fixed comment line and so is
// never empty, which lets an empty result stand for refusal; start() turns that into its error
// message.
std::string build_local_server_toml(const LocalServerLaunchConfig& config, std::uint16_t port) {
    // Only match servers are launched by this client; the map creator's
    // launch brings fields of its own.
    if (port == 0 || config.launch_kind != 0) return {};
    if (!plain_text(config.server_name) || !plain_text(config.map)) return {};
    // "ugc" is a known keyword but belongs to the other launch kind, so it is refused here.
    if (!one_of(mode_keywords, config.mode) || config.mode == "ugc") return {};
    if (config.max_players < 2 || config.max_players > 24) return {};
    if (config.match_length < 1 || config.match_length > 90) return {};
    // Bots must stay below the player limit so that a slot remains for a person: with 12 players
    // at most 11 bots pass. This agrees with reserve_human_slots = 1 below.
    if (config.bot_count >= config.max_players || config.rules.size() > 256) return {};
    if (!one_of(difficulties, config.bot_difficulty)) return {};
    for (const auto& [key, value] : config.rules)
        if (!valid_rule(key, value)) return {};
    if (!valid_environment(config.environment)) return {};
    // Both secrets are optional. An empty one is simply left out of the file, but one that is
    // given must pass its check.
    if (!config.admin_password.empty() && !valid_local_room_admin_password(config.admin_password))
        return {};
    if (!config.creator_token.empty() && !valid_local_room_creator_token(config.creator_token))
        return {};
    // The child changes its working directory to the bundle, so a relative maps path would point
    // somewhere other than the caller meant.
    if (!config.maps_path.empty() && !config.maps_path.is_absolute()) return {};

    // Writes the value as it stands. Strings must go through toml_quote first, while numbers,
    // booleans and arrays are passed bare.
    const auto line = [](std::string& out, std::string_view key, const std::string& value) {
        out.append(key).append(" = ").append(value).push_back('\n');
    };
    const auto number = [](unsigned value) { return std::to_string(value); };
    const std::string bots = number(config.bot_count);
    std::string out = "# Disposable client-owned local match. Safe to delete.\n\n";
    out += "[server]\n";
    line(out, "name", toml_quote(config.server_name));
    line(out, "port", number(port));
    line(out, "max_players", number(config.max_players));
    line(out, "tick_rate", "60");
    out += "\n[network]\n";
    line(out, "max_connections", number(config.max_players));
    line(out, "timeout_ms", "10000");
    out += "\n[game]\n";
    line(out, "default_mode", toml_quote(config.mode));
    line(out, "default_map", toml_quote(config.map));
    line(out, "bot_count", bots);
    line(out, "movement_authority", toml_quote("server"));
    line(out, "map_sync_mode", toml_quote("full"));
    out += "\n";
    if (!config.maps_path.empty()) {
        out += "[world]\n";
        line(out, "maps_path", toml_quote(utf8_text(config.maps_path)));
        out += "\n";
    }
    out += "[lobby]\n";
    line(out, "map_rotation", "[" + toml_quote(config.map) + "]");
    line(out, "match_length_minutes", number(config.match_length));
    line(out, "end_screen_seconds", "12.0");
    out += "\n[bots]\n";
    line(out, "enabled", config.bot_count != 0 ? "true" : "false");
    line(out, "population_mode", toml_quote("fixed"));
    line(out, "fill_target", bots);
    line(out, "max_bots", bots);
    line(out, "reserve_human_slots", "1");
    line(out, "difficulty", toml_quote(config.bot_difficulty));
    line(out, "worker", toml_quote("process"));
    out += "\n[steam]\n";
    line(out, "enabled", "false");
    line(out, "public", "false");
    line(out, "require_registration", "false");
    out += "\n[emberline]\n";
    // After the checks above, a non-empty environment means all six listing variables are set.
    line(out, "enabled", config.environment.empty() ? "false" : "true");
    line(out, "require_identity", "false");
    out += "\n[plugins]\n";
    line(out, "enabled", "false");
    out += "\n[logging]\n";
    line(out, "level", toml_quote("INFO"));
    line(out, "file", toml_quote("server.log"));
    line(out, "console", "false");
    line(out, "packet_trace", "false");
    // The table appears only when it has at least one entry.
    if (!config.admin_password.empty() || !config.creator_token.empty()) {
        out += "\n[admin]\n";
        if (!config.admin_password.empty())
            line(out, "password", toml_quote(config.admin_password));
        if (!config.creator_token.empty())
            line(out, "creator_token", toml_quote(config.creator_token));
    }
    if (!config.rules.empty()) {
        out += "\n[game_rules]\n";
        // The map iterates in key order, so equal rules give identical text.
        for (const auto& [key, value] : config.rules)
            line(out, key, toml_quote(value));
    }
    return out;
}

// Sixteen characters fall within the 12 to 64 that the matching check accepts; changing either
// side must keep them in step.
std::string generate_local_room_admin_password() {
    return generate_secret(16, room_password_alphabet);
}

// Thirty-two characters fall within the 24 to 128 that the creator token check accepts.
std::string generate_local_room_creator_token() {
    return generate_secret(32, creator_token_alphabet);
}

bool valid_local_room_admin_password(std::string_view text) {
    return letters_and_digits(text, 12, 64);
}

bool valid_local_room_creator_token(std::string_view text) {
    return letters_and_digits(text, 24, 128);
}

// The creator token goes first while the host role is unclaimed. Once it is claimed, or when the
// token is not valid, the admin password is used instead, and without a valid one the result is
// empty.
std::string local_room_admin_command(std::string_view creator_token,
                                     std::string_view admin_password, bool host_claimed) {
    if (!host_claimed && valid_local_room_creator_token(creator_token))
        return "/claimhost " + std::string(creator_token);
    if (valid_local_room_admin_password(admin_password))
        return "/admin " + std::string(admin_password);
    return {};
}

// The folder must be given without a trailing separator, because its last component is compared
// with the session name in the file and would otherwise be empty.
LocalServerStatus read_local_server_status(const fs::path& session_directory, std::uint16_t port,
                                           std::string_view mode) {
    try {
        const fs::path file = session_directory / "host-status.json";
        std::error_code error;
        // The error overload turns a missing file, normal before the server's first write, into
        // unknown without an exception.
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size == 0 || size > status_file_max_bytes) return LocalServerStatus::unknown;
        std::ifstream in(file, std::ios::binary);
        std::string text(static_cast<std::size_t>(size), '\0');
        // Fails if the file has become shorter since its size was taken; the caller can simply ask
        // again.
        if (!in.read(text.data(), static_cast<std::streamsize>(size)))
            return LocalServerStatus::unknown;
        // Malformed JSON, such as a half-written file, throws here and ends as unknown in the
        // handler below.
        const nlohmann::json value = nlohmann::json::parse(text, nullptr, true, false);
        if (!value.is_object()) return LocalServerStatus::unknown;
        // Compared as a double, so 1 and 1.0 both match; port numbers are represented exactly.
        const auto number_is = [&](const char* key, double expected) {
            const auto it = value.find(key);
            return it != value.end() && it->is_number() && it->get<double>() == expected;
        };
        const auto text_is = [&](const char* key, std::string_view expected) {
            const auto it = value.find(key);
            return it != value.end() && it->is_string() && it->get<std::string>() == expected;
        };
        // The identity is checked before the state, so a file describing another session, port or
        // mode cannot pass for this server's. The session name is the one start() hands over in
        // ZHQ_NATIVE_HOST_SESSION.
        if (!number_is("schema_version", 1.0) ||
            !text_is("session", utf8_text(session_directory.filename())) ||
            !number_is("port", port) || !text_is("mode", mode))
            return LocalServerStatus::unknown;
        const auto state = value.find("state");
        if (state == value.end() || !state->is_string()) return LocalServerStatus::unknown;
        const std::string word = state->get<std::string>();
        if (word == "starting") return LocalServerStatus::starting;
        if (word == "ready") return LocalServerStatus::ready;
        if (word == "stopping") return LocalServerStatus::stopping;
        if (word == "stopped") return LocalServerStatus::stopped;
        if (word == "failed") return LocalServerStatus::failed;
        return LocalServerStatus::unknown;
    } catch (const std::exception&) {
        return LocalServerStatus::unknown;
    }
}

void set_local_server_port_probe(LocalServerPortProbe probe) {
    port_probe.store(probe);
}

std::uint16_t allocate_local_server_port(std::uint16_t preferred, std::string& error) {
    error.clear();
    if (preferred == 0) {
        error = "preferred local-server port must be between 1 and 65535";
        return 0;
    }
    // Read once per call, so a change of the setting during a search does not affect that search.
    const in_addr_t address = port_probe.load() == LocalServerPortProbe::loopback
                                  ? htonl(INADDR_LOOPBACK)
                                  : htonl(INADDR_ANY);
    for (std::uint32_t k = 0; k < 65'535; ++k) {
        // Shifting to base 0 for the remainder and back skips port 0 and visits each other port
        // once. From 27015, k = 38520 gives 65535 and k = 38521 gives 1.
        const auto candidate = static_cast<std::uint16_t>((preferred - 1U + k) % 65'535U + 1U);
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) continue;
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = address;
        bound.sin_port = htons(candidate);
        // Any bind failure counts as taken, including a port this user has no right to bind. The
        // probe is closed before the port is returned, so that the server can bind it.
        const bool taken =
            ::bind(probe, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0;
        ::close(probe);
        if (!taken) return candidate;
    }
    error = "no local UDP port is available";
    return 0;
}

// The error overloads make an unreadable or missing path count as not found instead of throwing.
std::optional<fs::path> find_local_server_bundle(const fs::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    if (fs::is_regular_file(folder / "Quarrion", error) &&
        fs::is_directory(folder / "_internal", error))
        return folder;
    return std::nullopt;
}

// Works in two stages: read the update state, treating a missing or malformed file as no state,
// then combine it with the bundle's presence. A bundle without the state "update_required" is
// enough to host; each other case returns a message telling the player what to do.
HostingGateResult check_hosting_gate(const fs::path& install_folder, bool bundle_present) {
    std::string state;
    std::string reason;
    bool update_available = false;
    try {
        std::ifstream in(install_folder / "update" / "hosting.json", std::ios::binary);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            const nlohmann::json value = nlohmann::json::parse(text, nullptr, true, false);
            if (!value.is_object()) throw std::runtime_error("not an object");
            const auto text_of = [&](const char* key) {
                const auto it = value.find(key);
                if (it == value.end()) return std::string();
                return it->get<std::string>();  // a wrong type throws: the file is ignored
            };
            std::string read_state = text_of("state");
            std::string read_reason = text_of("reason");
            // The result is dropped on purpose: the call only makes a value of the wrong type
            // throw, which discards the file as a whole.
            text_of("available_server");
            if (const auto it = value.find("download_size"); it != value.end() && !it->is_number())
                throw std::runtime_error("download_size");
            bool read_update = false;
            if (const auto it = value.find("update_available"); it != value.end())
                read_update = it->get<bool>();
            state = std::move(read_state);
            reason = std::move(read_reason);
            update_available = read_update;
        }
    } catch (const std::exception&) {
        // All three are reset together so that no part of a rejected file influences the decision.
        state.clear();
        reason.clear();
        update_available = false;
    }
    if (bundle_present && state != "update_required") return {true, {}};
    std::error_code error;
    const bool launcher = fs::is_regular_file(install_folder / "QuarrionLauncher.exe", error);
    if (!launcher)
        return {false,
                "The complete Quarrion server bundle is missing. Put it in server/ beside "
                "QuarrionClient.exe."};
    std::string opening =
        bundle_present ? "Server update required to host" : "Hosting needs the Quarrion server";
    if (bundle_present && !reason.empty()) opening += " (" + reason + ")";
    // An empty state means nothing is known, so the launcher is suggested as well. For example, a
    // present bundle with state "update_required", reason "too old" and update_available true
    // gives "Server update required to host (too old). Start QuarrionLauncher.exe to download it."
    if (state.empty() || update_available)
        return {false, opening + ". Start QuarrionLauncher.exe to download it."};
    return {false, opening + ". No compatible server is available for download yet."};
}

struct LocalServerProcess::Impl {
    fs::path session_directory;
    fs::path log_path;
    std::uint16_t port = 0;
    std::string mode;
    // Positive from a successful fork until stop() has finished with the child, even if the child
    // has exited meanwhile; -1 otherwise.
    pid_t pid = -1;
    // The client's end of the socket pair; the other end is the server's standard input.
    int control_socket = -1;
};

LocalServerProcess::LocalServerProcess() : impl(std::make_unique<Impl>()) {}

// Can block as long as stop() does; a moved-from object has no Impl and returns at once.
LocalServerProcess::~LocalServerProcess() {
    stop();
}

// Leaves the other object without an Impl. Its accessors and stop() allow for that, and start()
// creates a new one.
LocalServerProcess::LocalServerProcess(LocalServerProcess&& other) noexcept
    : impl(std::move(other.impl)) {}

// The server owned so far is stopped before the other is taken over, since its process and folder
// would otherwise have no owner. The self check keeps an object from stopping its own server.
LocalServerProcess& LocalServerProcess::operator=(LocalServerProcess&& other) noexcept {
    if (this == &other) return *this;
    stop();
    impl = std::move(other.impl);
    return *this;
}

bool LocalServerProcess::start(const LocalServerLaunchConfig& config, std::string& error) {
    error.clear();
    if (!impl) impl = std::make_unique<Impl>();
    // A child that has exited without stop() does not block a new start; the stop() below reaps it
    // and removes its folder.
    if (impl->pid > 0 && child_state(impl->pid) == 1) {
        error = "a local server process is already running";
        return false;
    }
    stop();

    // Made absolute because execve runs after the child has changed directory, where a relative
    // program path would no longer resolve.
    const fs::path bundle = fs::absolute(config.bundle_directory);
    const fs::path program = bundle / "Quarrion";
    if (!fs::is_regular_file(program)) {
        error = "Quarrion is missing from the local server bundle";
        return false;
    }
    if (!fs::is_directory(bundle / "_internal")) {
        error = "the local server bundle is incomplete";
        return false;
    }
    const std::uint16_t port = allocate_local_server_port(config.port, error);
    if (port == 0) return false;
    // Built before any folder is created, so a refused configuration leaves nothing on disk.
    std::string text = build_local_server_toml(config, port);
    if (text.empty()) {
        error = "Create Match produced an invalid local-server configuration";
        return false;
    }

    std::error_code fs_error;
    fs::path root = config.session_root;
    if (root.empty()) {
        fs::path temporary = fs::temp_directory_path(fs_error);
        if (fs_error) temporary = fs::current_path();
        root = temporary / "QuarrionClient" / "local-servers";
    }
    // The configuration and status paths derived from this are used by the child from another
    // working directory, so they must be absolute.
    root = fs::absolute(root);
    fs::create_directories(root, fs_error);
    if (fs_error) {
        error = "cannot create the local-server session root: " + system_message(fs_error);
        return false;
    }
    fs::path session;
    for (int attempt = 0; attempt < session_attempts && session.empty(); ++attempt) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const fs::path candidate =
            root /
            ("session-" +
             std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
             "-" + std::to_string(session_counter.fetch_add(1)));
        // Returns false without an error when the directory already exists, which leads to another
        // attempt under a new name. Only a folder created here is used, never an existing one.
        if (fs::create_directory(candidate, fs_error)) {
            // Owner-only access is requested before the configuration, which may contain the room
            // secrets, is written.
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, fs_error);
            session = candidate;
        } else if (fs_error && fs_error != std::errc::file_exists) {
            error = "cannot create a private local-server session: " + system_message(fs_error);
            return false;
        }
    }
    if (session.empty()) {
        error = "cannot allocate a unique local-server session directory";
        return false;
    }
    // For failures after the folder exists but before Impl knows it: stop() could not find the
    // folder then, so it is deleted here. Descriptors are not covered and must be closed before
    // the call.
    const auto fail = [&](std::string message) {
        std::error_code ignored;
        fs::remove_all(session, ignored);
        error = std::move(message);
        return false;
    };

    {
        std::ofstream out(session / "config.toml.tmp", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing first brings buffered write errors, such as a full disk, into the stream state
        // tested next.
        out.flush();
        if (!out) return fail("cannot write the disposable local-server configuration");
    }
    // The rename makes config.toml appear under its final name only with its full content.
    fs::rename(session / "config.toml.tmp", session / "config.toml", fs_error);
    if (fs_error)
        return fail("cannot publish the disposable local-server configuration: " +
                    system_message(fs_error));

    // The two names added here cannot collide with the caller's, because valid_environment has
    // already refused names outside its lists.
    std::map<std::string, std::string> overrides = config.environment;
    overrides["ZHQ_NATIVE_HOST_STATUS"] = utf8_text(session / "host-status.json");
    overrides["ZHQ_NATIVE_HOST_SESSION"] = utf8_text(session.filename());

    // A socket pair and not a pipe, since stop() uses send with MSG_NOSIGNAL, which needs a
    // socket.
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
        return fail("cannot create the local-server control pipe");
    int child_end = sockets[0];
    int client_end = sockets[1];
    const fs::path log = session / "server-bootstrap.log";
    // Standard output and standard error share this descriptor, and append mode puts each write at
    // the end of the file.
    int log_descriptor = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_descriptor < 0) {
        close_descriptor(child_end);
        close_descriptor(client_end);
        return fail("cannot create the local-server bootstrap log");
    }
    if (!prepare_child_descriptor(child_end) || !prepare_child_descriptor(client_end) ||
        !prepare_child_descriptor(log_descriptor)) {
        close_descriptor(child_end);
        close_descriptor(client_end);
        close_descriptor(log_descriptor);
        return fail("cannot configure the local-server control channel");
    }

    // Everything the child needs is prepared before the fork: it allocates
    // nothing and calls only async-signal-safe functions.
    std::vector<std::string> environment_text;
    // Inherited entries that are overridden are dropped, so the child sees each overridden name
    // once, with the new value. An entry without an equals sign is treated as a name as a whole.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view item(*entry);
        const std::string name(item.substr(0, item.find('=')));
        if (!overrides.contains(name)) environment_text.emplace_back(item);
    }
    for (const auto& [name, value] : overrides)
        environment_text.push_back(name + "=" + value);
    // Holds pointers into environment_text, which must not grow or change from here until execve.
    std::vector<char*> environment_list;
    for (std::string& entry : environment_text)
        environment_list.push_back(entry.data());
    environment_list.push_back(nullptr);
    std::string program_text = program.string();
    std::string config_flag = "--config";
    std::string config_path = (session / "config.toml").string();
    std::string control_flag = "--control-stdin";
    char* arguments[] = {program_text.data(), config_flag.data(), config_path.data(),
                         control_flag.data(), nullptr};
    const std::string working = bundle.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // setsid makes the child the leader of a new process group whose id is its process id;
        // stop() depends on this when it signals the negative id. dup2 clears close-on-exec on the
        // standard descriptors, so they survive execve. A failure here shows only as an early
        // exit, after start() has returned true.
        if (::setsid() < 0 || ::chdir(working.c_str()) != 0 ||
            ::dup2(child_end, STDIN_FILENO) < 0 || ::dup2(log_descriptor, STDOUT_FILENO) < 0 ||
            ::dup2(log_descriptor, STDERR_FILENO) < 0)
            ::_exit(126);
        ::close(child_end);
        ::close(client_end);
        ::close(log_descriptor);
        ::execve(arguments[0], arguments, environment_list.data());
        ::_exit(127);
    }
    // Saved at once because the closes below may change errno.
    const int fork_error = errno;
    // The client gives up its copy of the child's end, so once the server side is gone a send
    // fails instead of filling a buffer nobody reads.
    close_descriptor(child_end);
    close_descriptor(log_descriptor);
    if (pid < 0) {
        close_descriptor(client_end);
        return fail("cannot launch the hidden Quarrion server (POSIX error " +
                    std::to_string(fork_error) + ")");
    }
    // Impl is filled only after the fork has succeeded; from here on stop() is responsible for the
    // child, the socket and the folder.
    impl->pid = pid;
    impl->control_socket = client_end;
    impl->session_directory = session;
    impl->log_path = log;
    impl->port = port;
    impl->mode = config.mode;
    return true;
}

// Safe to repeat: each step checks whether there is something to end, and the fields are reset
// afterwards.
void LocalServerProcess::stop() {
    if (!impl) return;
    if (impl->pid > 0) {
        // MSG_NOSIGNAL keeps a server that is already gone from ending the client through SIGPIPE.
        // The result is ignored because the wait below decides what happens next.
        if (impl->control_socket >= 0)
            (void)::send(impl->control_socket, shutdown_line.data(), shutdown_line.size(),
                         MSG_NOSIGNAL);
        int state = wait_child(impl->pid, stop_grace);
        if (state == 1) {
            ::kill(-impl->pid, SIGTERM);
            state = wait_child(impl->pid, terminate_grace);
        }
        // If the inquiry failed, the id may no longer belong to this child, so neither signals nor
        // a wait are tried. Otherwise the child is still unreaped and its id remains valid for the
        // group signal.
        if (state >= 0) {
            // Also ends whatever the server left behind in its group.
            ::kill(-impl->pid, SIGKILL);
            int status = 0;
            // Reaps the child, and comes after the group signal because the id may be reused once
            // this returns.
            while (::waitpid(impl->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        impl->pid = -1;
    }
    close_descriptor(impl->control_socket);
    impl->port = 0;
    // Comes after the process has been dealt with, so the server is not still writing there. The
    // log goes with the folder; anyone who wants to show it must read it before stop().
    if (!impl->session_directory.empty()) {
        std::error_code ignored;
        fs::remove_all(impl->session_directory, ignored);
    }
    impl->session_directory.clear();
    impl->log_path.clear();
}

// False once the child has exited, though its folder and log remain until stop().
bool LocalServerProcess::running() const {
    return impl && impl->pid > 0 && child_state(impl->pid) == 1;
}

// Reports what the file last said, not whether the process lives: a server that crashed can still
// read as ready, so check running() as well.
LocalServerStatus LocalServerProcess::status() const {
    if (!impl || impl->session_directory.empty()) return LocalServerStatus::unknown;
    return read_local_server_status(impl->session_directory, impl->port, impl->mode);
}

std::uint16_t LocalServerProcess::port() const {
    return impl ? impl->port : 0;
}

// The static path gives a moved-from object something to refer to. Otherwise the reference is to
// the live field, which stop() empties, so copy it if it must outlast that.
const fs::path& LocalServerProcess::session_directory() const {
    static const fs::path empty;
    return impl ? impl->session_directory : empty;
}

const fs::path& LocalServerProcess::log_path() const {
    static const fs::path empty;
    return impl ? impl->log_path : empty;
}

}  // namespace quarrion::platform
