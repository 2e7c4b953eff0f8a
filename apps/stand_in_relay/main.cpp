// QuarrionStandInRelay: the public match relay of the stand-in online world.
//
//   QuarrionStandInRelay --secret-file FILE
//
// It listens for its online service on a UDP control port of 127.0.0.1 and
// prints "ready <port>" once it does. The service sends
// "allocate <allocation> <tag>" or "release <allocation> <tag>", the tag being
// the HMAC-SHA256 (hex) of the text before it under the secret in FILE; an
// allocation's host key is the HMAC-SHA256 of its id under the same secret,
// so no key crosses the control port. An allocation gets a UDP port of its
// own, where the hosting client's tunnel and the joining players meet; the
// answer is "allocated <allocation> <port>" or "released <allocation> 0".
// Requests without a valid tag are ignored. It ends on SIGTERM or SIGINT,
// and when the process that started it ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "apps/stand_in_relay/stand_in_relay.h"

namespace {

using quarrion::stand_in::StandInRelay;

std::string hmac_hex(const std::string& secret, const std::string& text) {
    crypto_auth_hmacsha256_state state;
    unsigned char digest[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    crypto_auth_hmacsha256_final(&state, digest);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    sodium_memzero(&state, sizeof state);
    return hex;
}

// The 16 bytes of a canonical UUID text; false when it is not one.
bool allocation_bytes(const std::string& text, StandInRelay::Allocation& out) {
    if (text.size() != 36) return false;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
        } else {
            digits += text[i];
        }
    }
    std::size_t written = 0;
    return sodium_hex2bin(out.data(), out.size(), digits.data(), digits.size(), nullptr, &written,
                          nullptr) == 0 &&
           written == out.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--secret-file") {
        std::fprintf(stderr, "usage: QuarrionStandInRelay --secret-file FILE\n");
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (sodium_init() < 0) return 1;
    std::ifstream file(argv[2], std::ios::binary);
    std::string secret((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!secret.empty() &&
           (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    if (secret.size() < 16) {
        std::fprintf(stderr, "QuarrionStandInRelay: the secret file holds no secret\n");
        return 2;
    }
    int control = -1;
    int unused_wake[2] = {-1, -1};
    std::uint16_t port = 0;
    if (!quarrion::stand_in::open_loopback_udp(control, unused_wake, port)) {
        std::fprintf(stderr, "QuarrionStandInRelay: cannot open the control port\n");
        return 1;
    }
    std::printf("ready %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);

    std::map<std::string, std::unique_ptr<StandInRelay>> allocations;
    char buffer[512];
    for (;;) {
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got = ::recvfrom(control, buffer, sizeof buffer - 1, 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got <= 0) continue;
        std::istringstream words(std::string(buffer, static_cast<std::size_t>(got)));
        std::string word, allocation, tag;
        words >> word >> allocation >> tag;
        const std::string expected = hmac_hex(secret, word + " " + allocation);
        StandInRelay::Allocation id{};
        if (tag.size() != expected.size() ||
            sodium_memcmp(tag.data(), expected.data(), tag.size()) != 0 ||
            !allocation_bytes(allocation, id))
            continue;
        std::string reply;
        if (word == "allocate") {
            auto& relay = allocations[allocation];
            if (!relay) {
                StandInRelay::Key key{};
                crypto_auth_hmacsha256_state state;
                crypto_auth_hmacsha256_init(
                    &state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
                crypto_auth_hmacsha256_update(
                    &state, reinterpret_cast<const unsigned char*>(allocation.data()),
                    allocation.size());
                crypto_auth_hmacsha256_final(&state, key.data());
                relay = std::make_unique<StandInRelay>(id, key, true);
                sodium_memzero(key.data(), key.size());
                std::printf("allocation on UDP %u\n", static_cast<unsigned>(relay->port()));
                std::fflush(stdout);
            }
            if (relay->port() == 0) {
                allocations.erase(allocation);
                continue;
            }
            reply = "allocated " + allocation + " " + std::to_string(relay->port());
        } else if (word == "release") {
            allocations.erase(allocation);
            reply = "released " + allocation + " 0";
        } else {
            continue;
        }
        (void)::sendto(control, reply.data(), reply.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), from_size);
    }
}
