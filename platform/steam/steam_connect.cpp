#include "platform/steam/steam_connect.h"

#include <array>
#include <vector>

namespace quarrion::platform {

namespace {

constexpr std::size_t endpoint_text_limit = 260;
constexpr std::size_t password_limit = 64;
constexpr std::uint64_t port_limit = 65536;

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_host_byte(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

std::optional<std::uint64_t> parse_id(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

bool looks_like_endpoint(std::string_view text) {
    if (text.empty() || text.size() > endpoint_text_limit) return false;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!is_host_byte(text[i])) return false;
    const std::optional<std::uint64_t> port = parse_id(text.substr(colon + 1));
    return port && *port < port_limit;
}

std::optional<SteamJoinTarget> single_target(std::string_view token) {
    constexpr std::string_view steam_prefix = "steam:";
    if (token.size() > steam_prefix.size() && token.starts_with(steam_prefix)) {
        const std::optional<std::uint64_t> id = parse_id(token.substr(steam_prefix.size()));
        if (!id) return std::nullopt;
        return SteamJoinTarget{SteamJoinTargetKind::host, *id, {}, {}};
    }
    if (looks_like_endpoint(token))
        return SteamJoinTarget{SteamJoinTargetKind::endpoint, 0, std::string(token), {}};
    return std::nullopt;
}

bool valid_password(std::string_view token) {
    if (token.empty() || token.size() > password_limit) return false;
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127) return false;
    }
    return true;
}

std::vector<std::string_view> split_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i]))
            ++i;
        const std::size_t begin = i;
        while (i < text.size() && !is_separator(text[i]))
            ++i;
        if (i > begin) tokens.push_back(text.substr(begin, i - begin));
    }
    return tokens;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

std::optional<SteamJoinTarget> parse_steam_join_target(std::string_view text) {
    if (text.empty() || text.size() > steam_join_text_limit) return std::nullopt;
    const std::vector<std::string_view> tokens = split_tokens(text);

    std::optional<std::string_view> password;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "+password" && tokens[i] != "--password") continue;
        if (password || i + 1 >= tokens.size() || !valid_password(tokens[i + 1]))
            return std::nullopt;
        password = tokens[i + 1];
        // The walk goes on at the password token, which is examined in turn.
    }

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token == "+connect" || token == "--connect") {
            if (i + 1 >= tokens.size()) return std::nullopt;
            std::optional<SteamJoinTarget> target = single_target(tokens[i + 1]);
            if (target && password) target->password = std::string(*password);
            return target;
        }
        if (token == "+connect_lobby" || token == "--connect-lobby") {
            if (i + 1 >= tokens.size()) return std::nullopt;
            const std::optional<std::uint64_t> id = parse_id(tokens[i + 1]);
            if (!id) return std::nullopt;
            return SteamJoinTarget{SteamJoinTargetKind::lobby, *id, {}, {}};
        }
    }
    if (tokens.size() == 1) return single_target(tokens.front());
    return std::nullopt;
}

std::uint64_t parse_steam_host_address(std::string_view text) noexcept {
    try {
        const std::optional<SteamJoinTarget> target = parse_steam_join_target(text);
        return target && target->kind == SteamJoinTargetKind::host ? target->steam_id : 0;
    } catch (...) {
        return 0;
    }
}

std::string steam_host_connect_string(std::uint64_t steam_id) {
    return "+connect steam:" + std::to_string(steam_id);
}

bool host_names_this_machine(std::string_view host) {
    static constexpr std::array<std::string_view, 4> local_names = {"localhost", "0.0.0.0", "::1",
                                                                    "[::1]"};
    for (const std::string_view name : local_names)
        if (equals_ignoring_case(host, name)) return true;
    return host.starts_with("127.");
}

bool join_target_names_this_machine(const SteamJoinTarget& target) {
    if (target.kind != SteamJoinTargetKind::endpoint) return false;
    const std::size_t colon = target.endpoint.rfind(':');
    return host_names_this_machine(std::string_view(target.endpoint).substr(0, colon));
}

std::optional<std::string> endpoint_connect_string(std::string_view host, std::uint16_t port) {
    if (host.empty() || port == 0 || host_names_this_machine(host)) return std::nullopt;
    std::string endpoint = std::string(host) + ":" + std::to_string(port);
    if (!looks_like_endpoint(endpoint)) return std::nullopt;
    return "+connect " + endpoint;
}

bool SteamJoinDeduplicator::accept(const SteamJoinTarget& target,
                                   std::chrono::steady_clock::time_point now) {
    if (last && *last == target && now - last_time < std::chrono::milliseconds(window_ms))
        return false;
    last = target;
    last_time = now;
    return true;
}

}  // namespace quarrion::platform
