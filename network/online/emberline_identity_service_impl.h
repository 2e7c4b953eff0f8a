#pragma once
// The identity service's private state and the helpers its source files
// share. Three locks: the operation mutex serialises the account operations
// across their requests and guards the state document, the state file and
// the secret store's entries; the service mutex guards the token and the
// account, and is held only to copy them, never across a request, a store
// call or a file write, since the frame thread takes it; the pool mutex
// guards the idle handles. Order: operation, service, pool.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "network/online/emberline_identity_service.h"

namespace quarrion::network {

class SecretStore;
struct EmberlineSocialRequest;
struct EmberlineSocialResult;
struct EmberlineWorkshopFile;
struct EmberlineWorkshopResult;

struct HttpResult {
    std::int64_t status = 0;
    std::string body;
    std::string error;
    std::string message;
    bool never_sent = false;  // the transfer failed before any of the request went out
    bool ok() const { return message.empty() && status >= 200 && status <= 299; }
};

struct EmberlineIdentityService::Impl {
    struct EasyCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    using Handle = std::unique_ptr<CURL, EasyCleanup>;

    explicit Impl(EmberlineIdentityConfig config);

    // One request to the service; never throws for network, HTTP or body
    // faults. timeout <= 0 and max_response_bytes 0 take the configured ones.
    HttpResult request(std::string_view path, std::string_view method,
                       std::optional<nlohmann::json> body, std::string_view bearer_token,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(0),
                       std::stop_token stop = {}, std::uint64_t max_response_bytes = 0) const;
    static std::optional<nlohmann::json> parse_json(const HttpResult& result);
    static EmberlineAuthResult from_http_error(const HttpResult& result);

    // The state file; every one runs with the operation mutex held (or in
    // the constructor) and takes the service mutex only to change the
    // session in memory (clear_session).
    void load();
    // False when the file cannot be written; `failure`, when given, then
    // says why.
    bool save(std::string* failure = nullptr);
    std::optional<std::string> secret(std::string_view name);
    // The same; unreadable tells a slot that is there but cannot be read
    // now (store not answering, malformed text) from an absent one.
    std::optional<std::string> read_secret(std::string_view name, bool& unreadable);
    bool store_secret(std::string_view name, std::string_view bytes);
    void erase_secret(std::string_view name);
    void clear_session();

    // Accounts; each runs with the operation mutex held.
    EmberlineAuthResult login(std::string username, std::string password);
    EmberlineAuthResult register_account(std::string username, std::string password);
    EmberlineAuthResult guest_login();
    EmberlineAuthResult refresh();
    EmberlineAuthResult logout();
    // Wipes the answer's body (it holds the token) before it returns.
    EmberlineAuthResult accept_session(HttpResult& result);
    EmberlineAuthResult offline_guest(std::string_view public_key, std::string reason);

    EmberlineSocialResult social_request(const EmberlineSocialRequest& request,
                                         std::stop_token stop) const;

    // Map publishing: the exchange with the archive, and one file's upload
    // to the blob store on a transfer handle of its own.
    EmberlineWorkshopResult publish_ugc_project(const std::filesystem::path& folder,
                                                const std::string& identifier,
                                                const std::string& title,
                                                std::stop_token stop) const;
    bool put_workshop_blob(std::string_view pathname, std::string_view upload_token,
                           const EmberlineWorkshopFile& file, std::stop_token stop) const;

    std::string copy_token() const;  // takes the service mutex
    std::filesystem::path hosted_results_directory_locked() const;

    mutable std::mutex operation_mutex;
    mutable std::mutex mutex;
    mutable std::mutex pool_mutex;
    mutable std::vector<Handle> pool;
    std::mutex hosted_mutex;
    std::filesystem::path hosted_folder;
    std::filesystem::directory_iterator hosted_cursor;

    std::string api_base;
    std::filesystem::path state_path;
    std::chrono::milliseconds timeout;
    std::uint64_t max_response_bytes;
    std::string ca_file;
    std::string lobby_token_prefix;
    std::string blob_origin;
    std::string blob_token_prefix;
    std::function<void(const std::filesystem::path&)> workshop_read_hook;
    std::string crate_roll_tag;
    std::string crate_draw_tag;
    bool loopback_http = false;
    std::shared_ptr<SecretStore> secrets;

    nlohmann::json document = nlohmann::json::object();
    std::optional<EmberlineAccount> account;
    std::string access_token;
};

std::string json_string(const nlohmann::json& object, std::string_view key);
bool json_bool(const nlohmann::json& object, std::string_view key);
std::string url_encode(std::string_view text);
std::string utf8_name(const std::filesystem::path& path);
enum class Base64 : std::uint8_t { standard, url_safe };
std::string base64_encode(std::string_view bytes, Base64 variant);
// An answer body collected up to its limit; a longer one fails the transfer.
struct ResponseSink {
    std::string body;
    std::uint64_t limit = 0;
    bool too_large = false;
};
// The settings every transfer of the service shares: the body into the sink,
// cancellation through the stop token, no signals, no redirects, and the CA
// bundle of ca_file or the system's. Both must outlive the transfer.
void bind_service_transfer(CURL* curl, ResponseSink& sink, const std::stop_token& stop,
                           const std::string& ca_file);
// A libcurl header list whose lines are wiped before they are freed: one
// may hold a bearer token.
struct WipedHeaderList {
    curl_slist* list = nullptr;
    WipedHeaderList() = default;
    WipedHeaderList(const WipedHeaderList&) = delete;
    WipedHeaderList& operator=(const WipedHeaderList&) = delete;
    ~WipedHeaderList();
    bool append(const std::string& line);
};

// The service's answer to a game-ticket request: the join code, or why not.
EmberlineTicketResult read_game_ticket_answer(const HttpResult& result);
// The answer to a relay-lobby request: the lobby when every credential is
// there and the server token carries the prefix, or why not.
EmberlineRelayLobbyResult read_relay_lobby_answer(const HttpResult& result,
                                                  std::string_view lobby_token_prefix);

// One queued hosted-results file: 1 to 256 KiB of JSON, an object with
// "relay_lobby_id" and an "event_id" equal to the file's stem. Links and
// anything else read as none.
struct HostedResultFile {
    std::optional<std::string> bytes;  // as read, to compare before removing
    nlohmann::json document;
};
std::optional<HostedResultFile> read_hosted_result_file(const std::filesystem::path& file);

nlohmann::json account_to_json(const EmberlineAccount& account);
std::optional<EmberlineAccount> account_from_json(const nlohmann::json& value);
// Zeroes every string held in the value.
void wipe_json(nlohmann::json& value);

// Wipes the text when it leaves scope.
struct SecretGuard {
    std::string& text;
    ~SecretGuard();
};

}  // namespace quarrion::network
