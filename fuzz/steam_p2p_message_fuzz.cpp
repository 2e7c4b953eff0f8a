// Feeds bytes as a message from the host over a Steam client tunnel: a hello
// is taken only with a printable identity of at most 256 bytes inside the
// message, anything else that is not a hello is a datagram passed on whole,
// and a hello the host writes for a printable identity reads back as written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/steam/steam_networking.h"

namespace {

using namespace quarrion::platform;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::string_view tag("QVP2P-HELLO\x01", 12);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SteamP2PHostMessage read = read_steam_p2p_host_message(bytes);
    const bool tagged = text.starts_with(tag);
    switch (read.kind) {
        case SteamP2PHostMessage::Kind::empty:
            check(size == 0);
            break;
        case SteamP2PHostMessage::Kind::datagram:
            check(size > 0 && !tagged);
            break;
        case SteamP2PHostMessage::Kind::refused_hello:
            check(tagged && !read.refusal.empty() && read.identity.empty());
            break;
        case SteamP2PHostMessage::Kind::hello:
            check(tagged && read.identity.size() <= 256 &&
                  read.identity == text.substr(tag.size()));
            check(std::all_of(read.identity.begin(), read.identity.end(),
                              [](char c) { return c >= 0x20 && c < 0x7f; }));
            break;
    }

    // The host's hello for these bytes as an identity: taken back exactly
    // when they are a short printable text.
    const std::vector<std::uint8_t> hello = steam_p2p_hello(text);
    const SteamP2PHostMessage again = read_steam_p2p_host_message(hello);
    const bool fits = size <= 256 && std::all_of(text.begin(), text.end(),
                                                 [](char c) { return c >= 0x20 && c < 0x7f; });
    if (fits)
        check(again.kind == SteamP2PHostMessage::Kind::hello && again.identity == text);
    else
        check(again.kind == SteamP2PHostMessage::Kind::refused_hello);
    return 0;
}
