// Feeds arbitrary bytes to the reader of the public server list and checks
// what an accepted list promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "network/discovery/server_discovery.h"

namespace {

constexpr std::uint64_t fuzz_max_servers = 16;

bool whole_text(const std::string& text) {
    return text.size() <= 255 &&
           quarrion::core::utf8_code_point_prefix_length(text, text.size()) == text.size();
}

bool lower_case(const std::string& text) {
    for (const char c : text)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const quarrion::network::DiscoveryResult result =
        quarrion::network::parse_public_server_list(body, fuzz_max_servers);
    if (!result.error.empty() && !result.servers.empty()) std::abort();
    if (result.servers.size() > fuzz_max_servers) std::abort();
    std::set<std::string> seen;
    for (const quarrion::network::DiscoveredServer& server : result.servers) {
        // Every kept host passes the endpoint parser's host rules.
        if (!quarrion::network::server_host_fault(server.endpoint.host).empty()) std::abort();
        if (server.endpoint.port == 0 || server.lan) std::abort();
        if (!seen.insert(server.endpoint.identifier()).second) std::abort();
        // A row without a name or identifier of its own is named by its
        // endpoint, whose host may make it longer than a row's texts.
        const std::string key = server.endpoint.identifier();
        for (const std::string* text : {&server.name, &server.map, &server.mode, &server.region,
                                        &server.texture_skin, &server.identifier})
            if (!whole_text(*text) && !(text != &server.map && *text == key)) std::abort();
        if (!lower_case(server.mode) || !lower_case(server.region)) std::abort();
        if (server.mode == "cctf" && !server.classic) std::abort();
    }
    return 0;
}
