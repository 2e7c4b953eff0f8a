/*
 * Performs one HTTP exchange from start to end on the calling thread. The request's fields become
 * options of a fresh libcurl handle, and two callbacks share an Exchange on the stack: one
 * collects the body up to its limit, the other watches the stop token. Either can abort the
 * transfer, and afterwards the stop token and the Exchange's flag tell which reason to report. The
 * address tests decide when plain HTTP is admitted.
 */
#include "network/online/https_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "updater/curl_runtime.h"

namespace quarrion::network {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Exchange {
    std::string* body = nullptr;
    std::uint64_t max_bytes = 0;
    bool too_large = false;
    std::stop_token stop;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer; too_large records that
// the limit was the cause.
std::size_t https_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        exchange->too_large = true;
        return 0;
    }
    const std::size_t bytes = size * count;
    // Written as a subtraction so that no sum can overflow; the first test keeps the difference
    // from going below zero. With a limit of 10 and 7 bytes held, 3 more fit (7 > 7 is false) and
    // 4 do not (7 > 6).
    if (bytes > exchange->max_bytes || exchange->body->size() > exchange->max_bytes - bytes) {
        exchange->too_large = true;
        return 0;
    }
    exchange->body->append(data, bytes);
    return bytes;
}

// libcurl calls this repeatedly during the transfer, also while no data flows; a non-zero result
// aborts it.
int https_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->stop.stop_requested() ? 1 : 0;
}

// The lower bound is 1 because libcurl reads 0 as no limit, or as its own default for connecting.
long milliseconds(std::chrono::milliseconds value) {
    return static_cast<long>(
        std::clamp<std::int64_t>(value.count(), 1, std::numeric_limits<long>::max()));
}

}  // namespace

bool loopback_http_address(std::string_view url) {
    for (const std::string_view host : {"http://127.0.0.1", "http://localhost"}) {
        if (!url.starts_with(host)) continue;
        const std::string_view rest = url.substr(host.size());
        if (rest.empty() || rest.front() == '/') return true;
        if (rest.front() != ':') return false;
        const std::size_t end = rest.find('/');
        // The port starts at index 1, so its length is end - 1: ":80/a" has its slash at 3 and
        // yields "80". A colon with no digits is refused.
        const std::string_view port = rest.substr(1, end == std::string_view::npos ? end : end - 1);
        return !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

bool https_or_loopback_address(std::string_view url) {
    return (url.starts_with("https://") && url.size() > 8) || loopback_http_address(url);
}

HttpsResponse perform_https_request(const HttpsRequest& request, std::stop_token stop) {
    HttpsResponse response;
    if (!updater::curl_ready()) {
        response.failure = HttpsFailure::library;
        return response;
    }
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) {
        response.failure = HttpsFailure::handle;
        return response;
    }
    CURL* const curl = handle.get();
    Exchange exchange{&response.body, request.max_response_bytes, false, stop};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    const bool plain = request.admit_loopback_http && loopback_http_address(request.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connect_timeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (request.accept_encoding) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    const std::string& bundle =
        request.ca_file.empty() ? updater::system_ca_bundle() : request.ca_file;
    if (!bundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());

    std::unique_ptr<curl_slist, ListCleanup> headers;
    for (const std::string& line : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            response.failure = HttpsFailure::handle;
            return response;
        }
        (void)headers.release();
        // After the first line curl_slist_append returns the same head, so the old pointer is
        // released first; reset alone would free the list just extended.
        headers.reset(grown);
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // POSTFIELDS has already chosen POST, so PUT only changes the method word.
        if (request.method == "PUT") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, https_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    // libcurl calls the progress callback only when NOPROGRESS is off; without this line a stop
    // request would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, https_cancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // An HTTP error such as 404 also returns here without a failure, so callers must look at
    // status.
    if (code == CURLE_OK) return response;
    // A partial body is never handed out. The status stays, so a too_large response can still show
    // 200.
    response.body.clear();
    if (stop.stop_requested())
        response.failure = HttpsFailure::cancelled;
    else if (exchange.too_large)
        response.failure = HttpsFailure::too_large;
    else {
        response.failure = HttpsFailure::transfer;
        response.error = curl_easy_strerror(code);
    }
    return response;
}

}  // namespace quarrion::network
