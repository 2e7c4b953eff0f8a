// The identity service's request core: one JSON exchange over a pooled
// libcurl handle, bounded while it arrives, its outcome mapped to the codes
// and sentences the player sees; and the small helpers the service shares.
#include <sodium.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/json_nesting.h"
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/secret_store.h"
#include "updater/curl_runtime.h"

namespace quarrion::network {

namespace {

// Bounds the handles kept idle, not the transfers running at once. A handle that comes back while
// four are waiting is closed.
constexpr std::size_t max_idle_handles = 4;
constexpr std::string_view identity_user_agent =
    "QuarrionClient/0.2.1-beta.4 (Zhq Emberline protocol 168)";

// libcurl takes a return value other than the chunk's size as a failure and ends the transfer. The
// flag records why, since the resulting curl code speaks only of a write error.
std::size_t curl_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ResponseSink*>(user);
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        sink->too_large = true;
        return 0;
    }
    const std::size_t bytes = size * count;
    // With a limit of 524,288 and 520,000 bytes held, room is 4,288, so a chunk of 8,000 is
    // refused whole and nothing of it is appended. The comparison first keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t room =
        sink->limit > sink->body.size() ? sink->limit - sink->body.size() : 0;
    if (room < bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->body.append(data, bytes);
    return bytes;
}

// libcurl calls this repeatedly while a transfer runs, and a non-zero return aborts it. A default
// stop token has no stop state, so such a request runs until it ends or times out.
int curl_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::stop_token*>(user);
    return stop->stop_possible() && stop->stop_requested() ? 1 : 0;
}

}  // namespace

// curl_slist_append copies the line it is given, so the nodes hold their own copy of the bearer
// token. It has to be overwritten before the list is freed.
WipedHeaderList::~WipedHeaderList() {
    for (curl_slist* node = list; node != nullptr; node = node->next)
        if (node->data != nullptr) sodium_memzero(node->data, std::strlen(node->data));
    curl_slist_free_all(list);
}

// On failure libcurl returns null and leaves the old list as it was. Going through a second
// pointer keeps that list owned, so the destructor can still wipe and free it.
bool WipedHeaderList::append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
}

// The handle stores the addresses of sink and stop, not copies. Both must outlive the transfer,
// and the handle must be reset before it is used again elsewhere.
void bind_service_transfer(CURL* curl, ResponseSink& sink, const std::stop_token& stop,
                           const std::string& ca_file) {
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as its 3xx status and counts as a failure, so the request and its
    // token are not sent on to another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only while this option is 0; without it a stop request
    // would go unnoticed during the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, curl_cancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
    const std::string& bundle = ca_file.empty() ? updater::system_ca_bundle() : ca_file;
    if (!bundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
}

namespace {

// Fills in defaults from the status first, then lets the service's answer replace them one by one.
// A 403 with {"error":"banned"} gives the code "banned" with the default sentence. "message" wins
// over "detail". The error is set unconditionally, so this is called only for a status outside 200
// to 299.
void map_http_status(HttpResult& result) {
    result.error = "http_error";
    result.message = "Tindervale rejected the request.";
    if (result.status >= 500) {
        result.error = "service_unavailable";
        result.message = "Tindervale is temporarily unavailable (HTTP " +
                         std::to_string(result.status) + "). Retrying automatically.";
    } else if (result.status == 429) {
        result.error = "rate_limited";
        result.message = "Too many requests to Tindervale. Wait a few seconds and retry.";
    }
    const std::optional<nlohmann::json> answer = EmberlineIdentityService::Impl::parse_json(result);
    if (!answer) return;
    if (std::string code = json_string(*answer, "error"); !code.empty()) result.error = code;
    if (std::string text = json_string(*answer, "message"); !text.empty())
        result.message = text;
    else if (std::string detail = json_string(*answer, "detail"); !detail.empty())
        result.message = detail;
}

}  // namespace

// Encodes and wipes the body, borrows a handle, runs the transfer, returns the handle and only
// then classifies the outcome. An empty message means success, and callers rely on that. After a
// failed transfer or status the result still holds whatever body arrived. A GET takes no body: a
// body passed with one is encoded but not sent.
HttpResult EmberlineIdentityService::Impl::request(std::string_view path, std::string_view method,
                                                   std::optional<nlohmann::json> body,
                                                   std::string_view bearer_token,
                                                   std::chrono::milliseconds request_timeout,
                                                   std::stop_token stop,
                                                   std::uint64_t response_limit) const {
    HttpResult result;
    std::string text;
    const SecretGuard text_guard{text};
    if (body) {
        try {
            // Strict handling throws on text that is not valid UTF-8. The catch turns that into a
            // failure before anything is sent, and wipes the body on that path too.
            text = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            wipe_json(*body);
            result.error = "invalid_request";
            result.message = "Could not encode the Tindervale request.";
            return result;
        }
        // The optional still holds a value after the wipe, so the Content-Type test further down
        // still works. From here text is the copy that gets sent, and its guard wipes it.
        wipe_json(*body);
    }

    Handle handle;
    {
        // The lock covers only the pool itself, so transfers on different threads do not wait for
        // each other. Taking from the back picks the handle returned last.
        const std::lock_guard lock(pool_mutex);
        if (!pool.empty()) {
            handle = std::move(pool.back());
            pool.pop_back();
        }
    }
    if (!handle) handle.reset(curl_easy_init());
    if (!handle) {
        result.error = "network_error";
        result.message = "Could not initialize the Tindervale request.";
        return result;
    }
    CURL* const curl = handle.get();
    const std::string url = api_base + std::string(path);
    ResponseSink sink;
    // A limit of 0 stands for the configured default.
    sink.limit = response_limit != 0 ? response_limit : max_response_bytes;

    WipedHeaderList headers;
    bool listed = headers.append("Accept: application/json");
    if (body) listed = listed && headers.append("Content-Type: application/json");
    if (!bearer_token.empty()) {
        // The header list copies the line, so this temporary can be wiped at once.
        std::string line = "Authorization: Bearer " + std::string(bearer_token);
        listed = listed && headers.append(line);
        wipe_secret(line);
    }
    // Stops here when a header could not be added; otherwise the request might go out without its
    // token or content type.
    if (!listed) {
        result.error = "network_error";
        result.message = "Could not initialize the Tindervale request.";
        return result;
    }
    const auto total = request_timeout.count() > 0 ? request_timeout : timeout;
    // libcurl reads a timeout of 0 as no limit, so the value is kept at 1 or more. The upper bound
    // matters where long has 32 bits.
    const long total_ms = static_cast<long>(
        std::clamp<std::int64_t>(total.count(), 1, std::numeric_limits<long>::max()));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Restricts the handle to a single scheme: HTTPS unless loopback_http is set. A URL with the
    // other scheme then fails without being sent.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback_http ? "http" : "https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(identity_user_agent).c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);
    // Connecting gets at most three seconds of the total: 8000 ms overall allows 3000 for it, 2000
    // overall allows 2000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(total_ms, 3000L));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    bind_service_transfer(curl, sink, stop, ca_file);
    // libcurl keeps a pointer to the body and does not copy it, so text must stay unchanged until
    // the transfer ends. A method not named in this chain goes out as GET, the default of a fresh
    // or reset handle.
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    } else if (method == "PUT") {
        // Setting post fields would make libcurl send a POST; the custom request replaces the
        // method's name while the body is still sent.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    } else if (method == "DELETE") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        if (!text.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(text.size()));
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    // Stays 0 when no response line arrived, which lets callers tell a lost connection from an
    // answer.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    long request_bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_bytes);
    // Drops the options, and with them the pointers to the sink, stop token, headers and body,
    // before another thread can take the handle. Live connections survive a reset, which is what
    // makes pooling worthwhile.
    curl_easy_reset(curl);
    {
        const std::lock_guard lock(pool_mutex);
        // When the pool is full the handle stays here and is closed after the lock has been
        // released.
        if (pool.size() < max_idle_handles) pool.push_back(std::move(handle));
    }
    handle.reset();
    result.body = std::move(sink.body);

    if (code != CURLE_OK) {
        // Size is tested before the other causes, because libcurl reports a refused chunk as a
        // mere write error.
        if (sink.too_large) {
            result.error = "invalid_response";
            result.message = "Tindervale returned too much data.";
        } else if (code == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()) {
            result.error = "cancelled";
            result.message = "Social request was cancelled.";
        } else {
            result.error = "network_error";
            result.message = "Could not reach Tindervale.";
            // With no request bytes sent the service cannot have acted, so a caller can tell this
            // case from a connection lost after sending.
            result.never_sent = request_bytes == 0;
        }
    } else if (sink.too_large) {
        result.error = "invalid_response";
        result.message = "Tindervale returned too much data.";
    } else if (result.status < 200 || result.status > 299) {
        map_http_status(result);
    }
    return result;
}

// The nesting check comes first, so a body it faults never reaches the parser. Malformed text
// gives nothing without throwing, and so does a valid array or number: callers can look up members
// straight away.
std::optional<nlohmann::json> EmberlineIdentityService::Impl::parse_json(const HttpResult& result) {
    if (core::json_nesting_fault(result.body)) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(result.body, nullptr, false, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// Supplies a code and a sentence where the result has none, so a failure does not come out blank.
EmberlineAuthResult EmberlineIdentityService::Impl::from_http_error(const HttpResult& result) {
    EmberlineAuthResult outcome;
    outcome.error = result.error.empty() ? "http_error" : result.error;
    outcome.message = result.message.empty() ? "Tindervale rejected the request." : result.message;
    outcome.http_status = result.status;
    return outcome;
}

std::size_t EmberlineIdentityService::idle_handles() const {
    const std::lock_guard lock(impl->pool_mutex);
    return impl->pool.size();
}

// Gives an empty string for a missing member, a value of another type or a non-object. Numbers are
// not converted, so callers treat empty as absent.
std::string json_string(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// Only a JSON true gives true; 1 and "true" do not.
bool json_bool(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Keeps letters, digits and "-._~" and writes other bytes as a percent sign with two hex digits,
// so ":" becomes "%3A". A slash becomes "%2F", so an id cannot add a path segment. Text beyond
// ASCII is encoded byte by byte.
std::string url_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

std::string utf8_name(const std::filesystem::path& path) {
    return path.string();
}

std::string base64_encode(std::string_view bytes, Base64 variant) {
    const int code = variant == Base64::standard ? sodium_base64_VARIANT_ORIGINAL
                                                 : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length from sodium includes the terminating zero, which the resize below removes. In the
    // URL-safe form 32 bytes need a buffer of 44 and leave 43 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), code), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), code);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Overwrites the string values and leaves the tree's shape, its member names and its numbers in
// place.
void wipe_json(nlohmann::json& value) {
    // By a list of its own, not by recursion: the value may be a request body
    // built from a file.
    std::vector<nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        nlohmann::json* const next = pending.back();
        pending.pop_back();
        if (next->is_string()) {
            wipe_secret(next->get_ref<std::string&>());
        } else if (next->is_structured()) {
            // The stored pointers stay valid because the walk adds and removes no members; only
            // the contents of strings change. For an object this loop visits the values.
            for (nlohmann::json& member : *next)
                pending.push_back(&member);
        }
    }
}

// The guard holds a reference, so the string must be declared before it and outlive it.
SecretGuard::~SecretGuard() {
    wipe_secret(text);
}

}  // namespace quarrion::network
