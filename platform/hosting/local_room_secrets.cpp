/*
 * Makes random secrets by drawing 32-bit values from the kernel and mapping them onto an alphabet,
 * checks secrets against ASCII length rules, and picks the chat command that carries one. Both
 * fixed-length generators share one routine, and their lengths, 16 and 32, lie within what the
 * validators accept. A failed draw travels on as an empty string, which both validators refuse.
 */
#include "platform/hosting/local_room_secrets.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace quarrion::platform {

namespace {

constexpr std::string_view room_password_alphabet =
    "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view creator_token_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t alphabet_max = 256;

// Spaces and slashes are refused, so an accepted text stays a single word in the chat command.
bool letters_and_digits(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// One uniform 32-bit value from the kernel's random source.
bool random_u32(std::uint32_t& value) {
    std::size_t filled = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    while (filled < sizeof value) {
        // getrandom can be interrupted by a signal or deliver fewer bytes than asked, so the loop
        // keeps what has arrived and asks for the rest.
        const ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string generate_local_server_secret(std::size_t length, std::string_view alphabet) {
    if (alphabet.empty() || alphabet.size() > alphabet_max) return {};
    const std::uint64_t n = alphabet.size();
    // Values above the last whole multiple of n are drawn again, so every
    // character is equally likely.
    const std::uint64_t limit = n * ((std::uint64_t{1} << 32) / n) - 1;
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        std::uint32_t value = 0;
        // A failed source discards the characters gathered so far, so a secret is never shorter
        // than requested without being empty.
        if (!random_u32(value)) return {};
        // For the 57-character password alphabet the limit is 4294967270, so the top 25 values are
        // redrawn; otherwise the first 25 characters would come up slightly more often.
        if (value > limit) continue;
        out.push_back(alphabet[value % n]);
    }
    return out;
}

std::string generate_local_room_admin_password() {
    return generate_local_server_secret(16, room_password_alphabet);
}

std::string generate_local_room_creator_token() {
    return generate_local_server_secret(32, creator_token_alphabet);
}

bool valid_local_room_admin_password(std::string_view text) {
    return letters_and_digits(text, 12, 64);
}

bool valid_local_room_creator_token(std::string_view text) {
    return letters_and_digits(text, 24, 128);
}

std::string local_room_admin_command(std::string_view creator_token,
                                     std::string_view admin_password, bool host_claimed) {
    if (!host_claimed && valid_local_room_creator_token(creator_token))
        return "/claimhost " + std::string(creator_token);
    if (valid_local_room_admin_password(admin_password))
        return "/admin " + std::string(admin_password);
    return {};
}

}  // namespace quarrion::platform
