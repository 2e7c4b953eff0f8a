#pragma once
// The client's HTTPS requests to the project's web services: one blocking
// exchange over its own libcurl handle, bounded in time and size, stopped by
// its stop token. Only HTTPS is spoken, also after a redirect (a request may
// admit plain HTTP to this computer's loopback address, for a stand-in of a
// service); certificates and host names are verified against ca_file, or the
// system's bundle.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {

inline constexpr std::string_view client_user_agent = "QuarrionClient/0.2.1-beta.4 Protocol168/1";

struct HttpsRequest {
    std::string method = "GET";        // GET, POST, PUT or DELETE
    std::string url;                   // an https:// address
    std::vector<std::string> headers;  // "Name: value" lines beyond libcurl's own
    std::string body;                  // sent with POST and PUT
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds timeout{5000};       // the whole exchange
    std::uint64_t max_response_bytes = 1'048'576;  // of the decoded body
    long max_redirects = 2;                        // 0: a redirect is not followed
    bool accept_encoding = true;                   // offer every content coding libcurl decodes
    std::string ca_file;  // the CA file to trust; empty: the system's bundle
    std::string user_agent{client_user_agent};
    // Plain HTTP is spoken when the url is a loopback HTTP address
    // (loopback_http_address); a redirect still goes to HTTPS only.
    bool admit_loopback_http = false;
};

// True for "http://127.0.0.1" or "http://localhost", with an optional
// decimal port, then the end or a path: an address on this computer only.
bool loopback_http_address(std::string_view url);

// An HTTPS address, or a loopback HTTP one: what a service address may be.
bool https_or_loopback_address(std::string_view url);

enum class HttpsFailure : std::uint8_t {
    none,       // an answer arrived; see status
    library,    // libcurl could not be started
    handle,     // no request handle could be made
    cancelled,  // the stop token asked to stop before the exchange ended
    too_large,  // the body passed max_response_bytes
    transfer,   // the exchange failed; error holds libcurl's text
};

struct HttpsResponse {
    HttpsFailure failure = HttpsFailure::none;
    std::string error;        // libcurl's text for a transfer failure
    std::int64_t status = 0;  // the last HTTP status; 0 when none arrived
    std::string body;
};

// Blocks for at most the request's time-out; every fault is the response's
// failure, never a throw. Safe on any thread: each call owns its handle.
HttpsResponse perform_https_request(const HttpsRequest& request, std::stop_token stop);

}  // namespace quarrion::network
