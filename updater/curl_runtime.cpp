/*
 * Runs libcurl's global start once and keeps its result, then uses the started library to decide
 * whether a CA file path is needed. Asking for the bundle starts libcurl by itself, so callers
 * need no particular order.
 */
#include "updater/curl_runtime.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace quarrion::updater {

namespace {

std::atomic<std::uint64_t> global_starts{0};

}  // namespace

bool curl_ready() {
    // Threads that arrive during the start wait in call_once until it ends, so the read of code
    // below sees the final result.
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] {
        code = curl_global_init(CURL_GLOBAL_ALL);
        // Counted whether or not the start succeeded; a failed start is not tried again.
        global_starts.fetch_add(1, std::memory_order_relaxed);
    });
    return code == CURLE_OK;
}

std::uint64_t curl_start_count() {
    return global_starts.load(std::memory_order_relaxed);
}

const std::string& system_ca_bundle() {
    // The outcome of the first search is kept, even an empty one after a failed start.
    static const std::string bundle = [] {
        if (!curl_ready()) return std::string();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info == nullptr || info->ssl_version == nullptr) return std::string();
        const std::string_view tls = info->ssl_version;
        constexpr std::array<std::string_view, 4> families = {"OpenSSL", "LibreSSL", "BoringSSL",
                                                              "quictls"};
        const bool openssl_family = std::any_of(families.begin(), families.end(), [&](auto f) {
            return tls.find(f) != std::string_view::npos;
        });
        if (!openssl_family) return std::string();
        constexpr std::array<const char*, 6> candidates = {"/etc/ssl/certs/ca-certificates.crt",
                                                           "/etc/pki/tls/certs/ca-bundle.crt",
                                                           "/etc/ssl/ca-bundle.pem",
                                                           "/etc/pki/tls/cacert.pem",
                                                           "/etc/ssl/cert.pem",
                                                           "/usr/local/etc/openssl/cert.pem"};
        // The first regular file in list order wins. The error_code overload turns an unreadable
        // path into a skipped candidate instead of an exception.
        for (const char* candidate : candidates) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && !ec)
                return std::string(candidate);
        }
        return std::string();
    }();
    return bundle;
}

}  // namespace quarrion::updater
