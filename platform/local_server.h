#pragma once
// The dedicated-server program the client starts for a match it hosts: what
// it is started with, the private session folder with its configuration and
// log, the control channel on the server's standard input and the status
// file the server writes. Also the checks before a start: where the server
// bundle is, which UDP port the server gets, and whether this installation
// may host at all.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::platform {

// What a local server is started with.
struct LocalServerLaunchConfig {
    std::uint8_t launch_kind = 0;  // 0 a match server, 1 the map creator
    std::filesystem::path bundle_directory;
    std::filesystem::path session_root;  // empty: a folder under the system's temporary folder
    std::string server_name = "Local Quarrion Match";
    std::string mode = "tdm";
    std::string map = "AncientEgypt";
    std::map<std::string, std::string> rules;
    std::uint16_t port = 27015;  // the first port tried; the server gets the one allocated
    std::uint16_t max_players = 12;
    std::uint16_t match_length = 15;  // minutes
    std::uint16_t bot_count = 0;
    std::string bot_difficulty = "mixed";
    std::map<std::string, std::string> environment;  // laid over the client's own
    std::filesystem::path maps_path;
    std::string admin_password;
    std::string creator_token;
};

enum class LocalServerStatus : std::uint8_t {
    unknown = 0,
    starting = 1,
    ready = 2,
    stopping = 3,
    stopped = 4,
    failed = 5,
};

// The state in "host-status.json" of a session folder, when the file names
// that session, port and mode; unknown for anything else. Never throws.
LocalServerStatus read_local_server_status(const std::filesystem::path& session_directory,
                                           std::uint16_t port, std::string_view mode);

// The text of the server's config.toml, or empty when the configuration
// cannot be launched or the port is 0.
std::string build_local_server_toml(const LocalServerLaunchConfig& config, std::uint16_t port);
std::string toml_quote(std::string_view text);

// Fresh room secrets from the system's random device: an admin password of
// 16 characters without look-alikes, a creator token of 32 letters and digits.
std::string generate_local_room_admin_password();
std::string generate_local_room_creator_token();
bool valid_local_room_admin_password(std::string_view text);
bool valid_local_room_creator_token(std::string_view text);
// The chat line that gives the hosting player its room rights, or empty.
std::string local_room_admin_command(std::string_view creator_token,
                                     std::string_view admin_password, bool host_claimed);

// The address on which allocate_local_server_port test-binds: every
// interface (the client's setting) or only the loopback address (for an
// embedding program). Process-wide; set it before any allocation.
enum class LocalServerPortProbe : std::uint8_t {
    any_interface = 0,
    loopback = 1,
};
void set_local_server_port_probe(LocalServerPortProbe probe);

// A UDP port the server can listen on: the first of `preferred`,
// preferred + 1, ... 65535, 1, ... preferred - 1 that a test bind accepts.
// 0 with one sentence in `error` (cleared first) when none does. The port is
// tested, not held: another program may take it before the server binds.
std::uint16_t allocate_local_server_port(std::uint16_t preferred, std::string& error);

// The bundle folder when `folder` holds the server program "Quarrion" and
// its "_internal" folder; none otherwise.
std::optional<std::filesystem::path> find_local_server_bundle(const std::filesystem::path& folder);

struct HostingGateResult {
    bool allowed = false;
    std::string message;  // empty exactly when allowed
};
// Whether this installation may host, from whether the bundle was found,
// update/hosting.json under the install folder and the launcher's presence.
HostingGateResult check_hosting_gate(const std::filesystem::path& install_folder,
                                     bool bundle_present);

// One client-started dedicated server: the child process, its private
// session folder and the control channel. One thread at a time; stop() may
// block for several seconds, so the frontend destroys these off its main
// thread.
class LocalServerProcess {
public:
    LocalServerProcess();
    ~LocalServerProcess();
    LocalServerProcess(LocalServerProcess&& other) noexcept;
    LocalServerProcess& operator=(LocalServerProcess&& other) noexcept;
    LocalServerProcess(const LocalServerProcess&) = delete;
    LocalServerProcess& operator=(const LocalServerProcess&) = delete;

    // True when the child was created (not that the server runs); false with
    // one sentence in `error`. The server listens on the port allocated from
    // the configuration's, which port() reports.
    bool start(const LocalServerLaunchConfig& config, std::string& error);
    // Asks the server to shut down, waits up to 5 s, then ends its process
    // group; deletes the session folder. Never fails.
    void stop();
    bool running() const;
    LocalServerStatus status() const;
    std::uint16_t port() const;
    const std::filesystem::path& session_directory() const;
    const std::filesystem::path& log_path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
