#pragma once
// The client's gateway to the identity service: accounts and sessions, game
// tickets, relay lobbies, the own profile, the cosmetic collection, hosted
// match results, social requests and map publishing. Every operation blocks for its request and
// reports through its result record; only construction throws.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarrion::network {

class SecretStore;
struct EmberlineSocialRequest;
struct EmberlineSocialResult;
struct EmberlineWorkshopResult;
struct InventoryRequest;
struct InventoryResult;
struct TindervaleProfileResult;

// The identity service's origin when the configuration names none; the
// environment's ZHQ_EMBERLINE_API_BASE replaces it (never another base).
std::string default_emberline_api_base();

// ZHQ_EMBERLINE_STATE_PATH, else HOME/.local/share/Zhq Emberline/
// launcher_state.json, else the same under the working folder.
std::filesystem::path default_emberline_state_path();

// The build's blob store settings (QUARRION_BLOB_STORE_ORIGIN and
// QUARRION_BLOB_TOKEN_PREFIX); the environment variable
// QUARRION_BLOB_STORE_ORIGIN replaces the origin when it holds an HTTPS or
// loopback HTTP one (a stand-in of the store on this computer).
std::string default_emberline_blob_origin();
std::string default_emberline_blob_token_prefix();

struct EmberlineIdentityConfig {
    std::string api_base = default_emberline_api_base();  // HTTPS, or HTTP on loopback
    std::filesystem::path state_path;                     // empty: the default path
    std::chrono::milliseconds timeout{5000};              // of one request
    std::uint64_t max_response_bytes = 65'536;
    std::string ca_file;                   // the CA file to trust; empty: the system's
    std::shared_ptr<SecretStore> secrets;  // empty: the desktop's store
    // What the service puts in front of every relay lobby's server token.
    std::string lobby_token_prefix = "qrlobby01_";
    // The outside store that receives map uploads (HTTPS, or HTTP on
    // loopback) and the 19 bytes it puts in front of every client token.
    std::string blob_origin = default_emberline_blob_origin();
    std::string blob_token_prefix = default_emberline_blob_token_prefix();
    // Tests only: runs between a project file's status and its opening when
    // a map project is read for publishing.
    std::function<void(const std::filesystem::path&)> workshop_read_hook;
    // The domain tags of a crate opening's roll digest and draw, 17 printable
    // ASCII bytes each; empty: the build's (QUARRION_CRATE_ROLL_TAG and
    // QUARRION_CRATE_DRAW_TAG).
    std::string crate_roll_tag;
    std::string crate_draw_tag;
};

struct EmberlineAccount {
    std::string public_id;
    std::string legacy_id;
    std::string nickname;
    std::string account_type;
    std::string identity_type;
    bool ranked_eligible = false;
    bool offline = false;
    bool operator==(const EmberlineAccount&) const = default;
};

struct EmberlineAuthResult {
    std::optional<EmberlineAccount> account;
    std::string recovery_code;  // handed out once, never stored
    std::string error;          // empty on success
    std::string message;        // empty on success
    std::int64_t http_status = 0;
};

struct EmberlineTicketResult {
    std::string join_code;  // 15 bytes; empty on failure
    std::string error;
    std::string message;
};

struct EmberlineRelayLobbyRequest {
    std::string name;
    std::string map;
    std::string game_mode;
    std::string mode_tla;
    std::uint16_t max_players = 0;
    std::uint16_t playlist_id = 0;
    std::string texture_skin;
    bool classic = false;
    std::string steam_host_id;
};

// server_token and host_key are secrets: wiped when the record goes.
struct EmberlineRelayLobby {
    EmberlineRelayLobby() = default;
    EmberlineRelayLobby(const EmberlineRelayLobby&) = default;
    EmberlineRelayLobby(EmberlineRelayLobby&&) = default;
    EmberlineRelayLobby& operator=(const EmberlineRelayLobby&) = default;
    EmberlineRelayLobby& operator=(EmberlineRelayLobby&&) = default;
    ~EmberlineRelayLobby();

    std::string lobby_id;
    std::string server_id;
    std::string server_token;
    std::string master_url;
    std::string allocation_id;
    std::string host;
    std::uint16_t port = 0;
    std::string host_key;
    std::uint16_t keepalive_seconds = 10;
};

struct EmberlineRelayLobbyResult {
    std::optional<EmberlineRelayLobby> lobby;
    std::string error;
    std::string message;
    std::int64_t http_status = 0;
};

struct EmberlineFlushResult {
    std::uint64_t removed = 0;
    std::string message;  // the last failure of the flush; empty when none
};

class EmberlineIdentityService;

struct EmberlineIdentityServiceResult {
    std::shared_ptr<EmberlineIdentityService> service;  // present on success
    std::string error;                                  // empty on success
};

class EmberlineIdentityService {
public:
    // Throws std::invalid_argument for a refused API base and
    // std::runtime_error when libsodium or libcurl cannot start.
    explicit EmberlineIdentityService(EmberlineIdentityConfig config);
    // The same, with the refusal as a text instead of a throw.
    static EmberlineIdentityServiceResult create(EmberlineIdentityConfig config);
    ~EmberlineIdentityService();
    EmberlineIdentityService(EmberlineIdentityService&&) noexcept;
    EmberlineIdentityService& operator=(EmberlineIdentityService&&) noexcept;
    EmberlineIdentityService(const EmberlineIdentityService&) = delete;
    EmberlineIdentityService& operator=(const EmberlineIdentityService&) = delete;

    const std::string& api_base() const;
    const std::filesystem::path& state_path() const;
    // The configured crate tags (roll, draw).
    const std::string& crate_roll_tag() const;
    const std::string& crate_draw_tag() const;

    // Account operations: one at a time; the two queries never wait for them.
    EmberlineAuthResult login(std::string username, std::string password);
    EmberlineAuthResult register_account(std::string username, std::string password);
    EmberlineAuthResult guest_login();
    EmberlineAuthResult refresh();
    EmberlineAuthResult logout();
    bool has_online_session() const;
    std::optional<EmberlineAccount> cached_account() const;

    EmberlineTicketResult game_ticket(std::string server_id);
    EmberlineRelayLobbyResult create_relay_lobby(const EmberlineRelayLobbyRequest& request,
                                                 std::stop_token stop);
    bool close_relay_lobby(const EmberlineRelayLobby& lobby, std::stop_token stop);
    TindervaleProfileResult own_profile();

    InventoryResult inventory_request(const InventoryRequest& request, std::stop_token stop);

    // One social request; the social client's workers call it. Never throws.
    EmberlineSocialResult social_request(const EmberlineSocialRequest& request,
                                         std::stop_token stop);

    // Publishes the map project named by its sidecar ("<stem>.ugc") in the
    // maps folder to the map archive and writes its receipt; blocks for the
    // whole exchange. Never throws: failures come back in the message.
    EmberlineWorkshopResult publish_ugc_project(const std::filesystem::path& folder,
                                                const std::string& identifier,
                                                const std::string& title, std::stop_token stop);

    std::filesystem::path hosted_results_directory() const;
    EmberlineFlushResult flush_hosted_results(std::stop_token stop);

    // How many idle transfer handles the service keeps (at most 4).
    std::size_t idle_handles() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// HTTPS, or HTTP to 127.0.0.1 or localhost (alone, with a port or a path).
bool is_allowed_identity_api_base(std::string_view base);

bool valid_emberline_username(std::string_view username);
bool valid_emberline_registration_password(std::string_view password, std::string_view username);

}  // namespace quarrion::network
