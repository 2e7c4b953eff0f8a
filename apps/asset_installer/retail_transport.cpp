/*
 * Implements the two transport calls on libcurl's blocking easy interface: a small text read into
 * memory under a cap, and a large body streamed to a sink from a given offset. Each call makes its
 * own handle, applies the shared options, performs the request and turns the outcome into a
 * TransferResult. The C callbacks reach the caller's objects through a context on the stack, which
 * holds because the request ends before the function returns. HTTP error codes count as answers,
 * reported in status and not in error.
 */
#include "apps/asset_installer/retail_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "apps/asset_installer/installer_settings.h"
#include "updater/curl_runtime.h"

namespace quarrion::assets {
namespace {

namespace settings = installer::installer_settings;

// Lets unique_ptr release the handle on every return path; it does not call the deleter for a null
// handle.
struct EasyHandle {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyHandle>;

struct HeaderList {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Starts libcurl and makes a handle; on failure result.error is set.
Easy open_request(TransferResult& result) {
    // Must succeed before any handle is made, as handles rely on libcurl's global setup.
    if (!updater::curl_ready()) {
        result.error = "the HTTP library could not be initialised";
        return nullptr;
    }
    Easy handle(curl_easy_init());
    if (!handle) result.error = "cannot create an HTTP request";
    return handle;
}

// The timeout covers connecting only. A transfer that has begun is ended by the low-speed pair,
// when it stays below the limit for the given time, so a slow but steady download can run on.
void configure_common(CURL* handle, const std::string& url, std::chrono::milliseconds timeout) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Narrower than the line above: a redirect may lead only to https, whatever scheme the first
    // address used.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, settings::max_redirects);
    // Keeps libcurl from using signals for timeouts, which matters because requests may run on a
    // worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const std::string agent(settings::user_agent);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());  // libcurl copies strings
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, settings::low_speed_limit_bytes_per_second);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings::low_speed_time_seconds);
    const std::string& bundle = updater::system_ca_bundle();
    // With no bundle found, libcurl's built-in default stays in force.
    if (!bundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
}

std::int64_t response_code(CURL* handle) {
    // libcurl writes through a pointer to long, so the type must match exactly. The value is 0
    // when no response arrived.
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

struct TextContext {
    std::string* body = nullptr;
    std::uint64_t cap = 0;
    bool too_large = false;
};

size_t write_text(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<TextContext*>(user);
    const std::uint64_t n = static_cast<std::uint64_t>(size) * count;
    // Refuses a block whole: with a cap of 100 and 90 bytes held, a block of 20 leaves the body at
    // 90. A body of exactly the cap is accepted. Returning fewer bytes than were offered makes
    // libcurl fail the request.
    if (context->body->size() + n > context->cap) {
        context->too_large = true;
        return 0;
    }
    context->body->append(data, static_cast<std::size_t>(n));
    return static_cast<size_t>(n);
}

struct RangeContext {
    CURL* handle = nullptr;
    const TransferSink* sink = nullptr;
    const TransferProgress* progress = nullptr;
    bool write_stopped = false;
    bool cancelled = false;
};

size_t write_range(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<RangeContext*>(user);
    const std::uint64_t n = static_cast<std::uint64_t>(size) * count;
    // The status is read for each block, so the sink can judge it before storing the first bytes.
    if ((*context->sink)(response_code(context->handle), data, n)) return static_cast<size_t>(n);
    // Marks the abort as the sink's decision, because libcurl itself would report only a write
    // error.
    context->write_stopped = true;
    return 0;
}

// Returning non-zero aborts the transfer. An empty progress function means carry on, and negative
// counts become 0 before the unsigned conversion.
int transfer_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* context = static_cast<RangeContext*>(user);
    if (!*context->progress) return 0;
    const auto done = static_cast<std::uint64_t>(std::max<curl_off_t>(now, 0));
    const auto expected = static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0));
    if ((*context->progress)(done, expected)) return 0;
    context->cancelled = true;
    return 1;
}

TransferResult fetch_text(const std::string& url, std::uint64_t cap, std::string& body,
                          std::chrono::milliseconds timeout) {
    body.clear();
    TransferResult result;
    const Easy handle = open_request(result);
    if (!handle) return result;
    configure_common(handle.get(), url, timeout);
    // Limits the whole request, unlike the range transfer, whose length depends on file size and
    // connection speed.
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, settings::text_fetch_timeout_ms);
    // libcurl does not copy the list, so it must live until the request has been performed.
    const std::unique_ptr<curl_slist, HeaderList> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
    TextContext context{&body, cap, false};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_text);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &context);
    const CURLcode code = curl_easy_perform(handle.get());
    result.status = response_code(handle.get());
    // The write callback's refusal shows up as a general write error, so the flag is used to give
    // the real reason.
    if (code != CURLE_OK)
        result.error = context.too_large ? "the response is too large" : curl_easy_strerror(code);
    return result;
}

TransferResult fetch_range(const std::string& url, std::uint64_t offset, const TransferSink& sink,
                           const TransferProgress& progress, std::chrono::milliseconds timeout) {
    TransferResult result;
    const Easy handle = open_request(result);
    if (!handle) return result;
    configure_common(handle.get(), url, timeout);
    const std::string range = std::to_string(offset) + "-";
    // An offset of 600 sends "600-", from byte 600 to the end. At 0 no range is sent and the plain
    // answer is 200. A server may also ignore the range and answer 200, which the sink has to
    // handle.
    if (offset > 0) curl_easy_setopt(handle.get(), CURLOPT_RANGE, range.c_str());
    RangeContext context{handle.get(), &sink, &progress, false, false};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_range);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &context);
    // Progress reports are off by default; without this the callback would never run and a stop
    // could not be noticed.
    curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, transfer_progress);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &context);
    const CURLcode code = curl_easy_perform(handle.get());
    result.status = response_code(handle.get());
    // Cancelling wins over the error code it causes. A sink refusal leaves the error empty,
    // because the caller's sink already knows why it refused.
    if (context.cancelled)
        result.cancelled = true;
    else if (code != CURLE_OK && !context.write_stopped)
        result.error = curl_easy_strerror(code);
    return result;
}

}  // namespace

// The timeout is captured by value, so the returned functions stay valid after this call and can
// be copied freely.
RetailTransport curl_retail_transport(std::chrono::milliseconds connect_timeout) {
    RetailTransport transport;
    transport.fetch_text = [connect_timeout](const std::string& url, std::uint64_t cap,
                                             std::string& body) {
        return fetch_text(url, cap, body, connect_timeout);
    };
    transport.fetch_range = [connect_timeout](const std::string& url, std::uint64_t offset,
                                              const TransferSink& sink,
                                              const TransferProgress& progress) {
        return fetch_range(url, offset, sink, progress, connect_timeout);
    };
    return transport;
}

}  // namespace quarrion::assets
