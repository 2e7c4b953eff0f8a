/*
 * Turns join text into a target, decides whether that target may be joined, and writes connect
 * strings in the form the parser reads. Text goes through parse_steam_join_target, which makes no
 * lookup; an endpoint then goes to check_join_target, which refuses hosts found to mean this
 * machine and replaces the name with an IPv4 address it checked. join_target_needs_lookup tells
 * whether that check would call the lookup, and SteamJoinLookup runs checks on a worker thread
 * whose answers take_checked collects. SteamJoinDeduplicator holds back a repeat of the last
 * accepted target within a time window.
 */
#include "platform/steam/steam_connect.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quarrion::platform {

namespace {

// Counts the whole text: host, colon and port.
constexpr std::size_t endpoint_text_limit = 260;
constexpr std::size_t password_limit = 64;
// Exclusive bound, so 65535 is the highest port accepted.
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

// Reads a non-zero decimal number, for Steam ids and ports alike. Signs, spaces and zero are
// refused, so 0 is free to mean "no id" elsewhere.
std::optional<std::uint64_t> parse_id(std::string_view text) {
    // UINT64_MAX has 20 digits, so longer text is refused, even when it is padded with leading
    // zeros.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. For
        // 18446744073709551616 the last digit is 6 and the bound is 1844674407370955160, one below
        // the value so far, so it is refused; ending in 5 it still fits.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

bool looks_like_endpoint(std::string_view text) {
    if (text.empty() || text.size() > endpoint_text_limit) return false;
    // Splits at the last colon. A host byte cannot be a colon or bracket, so IPv6 hosts are
    // refused: "::1:80" leaves "::1" as the host and fails.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!is_host_byte(text[i])) return false;
    const std::optional<std::uint64_t> port = parse_id(text.substr(colon + 1));
    return port && *port < port_limit;
}

std::optional<SteamJoinTarget> single_target(std::string_view token) {
    constexpr std::string_view steam_prefix = "steam:";
    // The prefix is tried before the endpoint form and settles the matter: "steam:27015" is the
    // host id 27015, not port 27015 on a machine called steam.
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
        // Unsigned, so bytes from 128 up pass as UTF-8 does; where char is signed they would be
        // negative and fail the test for control bytes and space.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127) return false;
    }
    return true;
}

// The tokens are views into text, which must outlive them. Runs of separators, also at either end,
// give no empty tokens.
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

// Changes ASCII letters alone, whatever the locale.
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

    // The password is found in a walk of its own, so it may stand before or after the connect
    // option. A missing, invalid or second one refuses the whole text: in "+password +password"
    // the second token is both the password and a repeated option.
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
        // The first connect or lobby option decides the result, even when its argument is bad;
        // later ones are not tried. Unknown tokens before it are skipped.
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
            // A lobby target carries no password, though a malformed one has already refused the
            // text above.
            return SteamJoinTarget{SteamJoinTargetKind::lobby, *id, {}, {}};
        }
    }
    // Without an option, a target is accepted only when it is the whole text, as in "steam:42".
    if (tokens.size() == 1) return single_target(tokens.front());
    return std::nullopt;
}

std::uint64_t parse_steam_host_address(std::string_view text) noexcept {
    // Parsing allocates, and an exception leaving a noexcept function would end the program, so a
    // failure becomes 0, which parse_id gives to no host.
    try {
        const std::optional<SteamJoinTarget> target = parse_steam_join_target(text);
        return target && target->kind == SteamJoinTargetKind::host ? target->steam_id : 0;
    } catch (...) {
        return 0;
    }
}

std::string steam_host_connect_string(std::uint64_t steam_id) {
    // parse_steam_host_address reads this back: 42 gives "+connect steam:42" and then 42 again. An
    // id of 0 gives text that the parser refuses.
    return "+connect steam:" + std::to_string(steam_id);
}

namespace {

// An address that can only mean the machine itself, in network order:
// loopback, "any" (0.0.0.0/8, ::), and IPv4 carried in IPv6.
bool local_ipv4(const in_addr& address) {
    const std::uint32_t host_order = ntohl(address.s_addr);
    return (host_order >> 24) == 127 || (host_order >> 24) == 0;
}
bool local_ipv6(const in6_addr& address) {
    if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
        in_addr v4{};
        // The IPv4 part is the last 4 of the 16 bytes and is already in network order, as
        // local_ipv4 expects.
        std::memcpy(&v4.s_addr, address.s6_addr + 12, sizeof v4.s_addr);
        return local_ipv4(v4);
    }
    return false;
}

// Whether the address is one of this machine's interfaces.
bool interface_address(const sockaddr* address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        // An interface may have no address, and the casts below are valid only when both sides are
        // of the same family.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != address->sa_family) continue;
        if (address->sa_family == AF_INET) {
            found = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr ==
                    reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
        } else if (address->sa_family == AF_INET6) {
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                                &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                                sizeof(in6_addr)) == 0;
        }
    }
    ::freeifaddrs(list);
    return found;
}

bool names_local_address(const sockaddr* address) {
    // The range tests come first, so the interfaces are listed only for an address they do not
    // settle.
    if (address->sa_family == AF_INET)
        return local_ipv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr) ||
               interface_address(address);
    if (address->sa_family == AF_INET6)
        return local_ipv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr) ||
               interface_address(address);
    return false;
}

}  // namespace

namespace {

// "localhost" and the spellings that need no lookup to be known as this
// machine.
bool named_locally(std::string_view host) {
    static constexpr std::array<std::string_view, 4> local_names = {"localhost", "0.0.0.0", "::1",
                                                                    "[::1]"};
    for (const std::string_view name : local_names)
        if (equals_ignoring_case(host, name)) return true;
    if (host.starts_with("127.")) return true;
    // ".localhost" is 10 characters, so something must stand before it: "a.localhost" has 11 and
    // matches.
    return host.size() > 10 && equals_ignoring_case(host.substr(host.size() - 10), ".localhost");
}

std::string_view without_brackets(std::string_view host) {
    // getaddrinfo takes IPv6 text without brackets. "[]" is left alone, since nothing would
    // remain.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// The addresses of `name` as getaddrinfo gives them; numeric_only reads
// every numeric spelling ("2130706433", "0x7f.1", "0177.0.0.1", "0") and
// never asks the resolver.
std::vector<sockaddr_storage> addresses_of(std::string_view host, bool numeric_only) {
    std::vector<sockaddr_storage> out;
    // A NUL inside the host would end the C string early, and a different, shorter name would be
    // looked up.
    if (host.empty() || host.find('\0') != std::string_view::npos) return out;
    const std::string name(host);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    if (numeric_only) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // A failed lookup and a name without addresses look the same to callers: an empty list.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
        if (a->ai_addr != nullptr && a->ai_addrlen <= sizeof(sockaddr_storage)) {
            sockaddr_storage address{};
            std::memcpy(&address, a->ai_addr, a->ai_addrlen);
            out.push_back(address);
        }
    ::freeaddrinfo(found);
    return out;
}

std::string address_text(const sockaddr_storage& address) {
    // Sized for the longest IPv6 text, so IPv4 fits too; another family leaves it empty.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text,
                    sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text,
                    sizeof text);
    return text;
}

std::string_view endpoint_host(const SteamJoinTarget& target) {
    // The view points into target.endpoint, so target must outlive it.
    return std::string_view(target.endpoint).substr(0, target.endpoint.rfind(':'));
}

}  // namespace

bool host_names_this_machine(std::string_view host) {
    if (named_locally(host)) return true;
    // Every other spelling is decided on what it resolves to, as the
    // connection will resolve it: "2130706433", "0x7f.1", "0177.0.0.1", "0",
    // the machine's own name and its interfaces' addresses all reach it.
    for (const sockaddr_storage& address : addresses_of(without_brackets(host), false))
        if (names_local_address(reinterpret_cast<const sockaddr*>(&address))) return true;
    return false;
}

std::vector<std::string> system_host_lookup(const std::string& name) {
    std::vector<std::string> texts;
    // Gives numeric text, the form check_join_target can read back from a lookup.
    for (const sockaddr_storage& address : addresses_of(name, false))
        texts.push_back(address_text(address));
    return texts;
}

bool join_target_needs_lookup(const SteamJoinTarget& target) {
    if (target.kind != SteamJoinTargetKind::endpoint) return false;
    const std::string_view host = endpoint_host(target);
    // Uses the same two tests that come before the lookup in check_join_target, so the two must
    // change together. False means the check can be made at once without calling the lookup.
    return !named_locally(host) && addresses_of(without_brackets(host), true).empty();
}

SteamJoinCheck check_join_target(const SteamJoinTarget& target, const SteamHostLookup& lookup) {
    // Host and lobby targets name no network address, so they pass unchanged.
    if (target.kind != SteamJoinTargetKind::endpoint) return {target, {}};
    const std::string_view host = endpoint_host(target);
    if (named_locally(host)) return {std::nullopt, "names this machine"};
    std::vector<sockaddr_storage> addresses = addresses_of(without_brackets(host), true);
    if (addresses.empty())
        for (const std::string& text : lookup(std::string(without_brackets(host)))) {
            // Lookup answers are read as numeric text only; an answer that is itself a name adds
            // nothing and starts no second lookup.
            const std::vector<sockaddr_storage> read = addresses_of(text, true);
            addresses.insert(addresses.end(), read.begin(), read.end());
        }
    if (addresses.empty()) return {std::nullopt, "names a server that does not resolve"};
    std::optional<std::string> connect_to;
    for (const sockaddr_storage& address : addresses) {
        // One local address refuses the whole target, so the loop goes on after connect_to is set;
        // a later entry may still be local.
        if (names_local_address(reinterpret_cast<const sockaddr*>(&address)))
            return {std::nullopt, "names this machine"};
        if (!connect_to && address.ss_family == AF_INET) connect_to = address_text(address);
    }
    if (!connect_to) return {std::nullopt, "names a server without an IPv4 address"};
    SteamJoinTarget checked = target;
    // The name gives way to the address just checked, so connecting needs no second lookup that
    // could answer differently. For "a.b:80" the last colon is at 3, and ":80" is kept.
    checked.endpoint = *connect_to + target.endpoint.substr(target.endpoint.rfind(':'));
    return {std::move(checked), {}};
}

// State shared with the worker, which holds a reference to it, so it must outlive the thread. lock
// guards waiting and answered; lookup is set before the thread starts and not changed afterwards.
struct SteamJoinLookup::Shared {
    SteamHostLookup lookup;
    std::mutex lock;
    // The _any variant is needed for a wait that also ends on a stop token.
    std::condition_variable_any wake;
    std::optional<Checked> waiting;  // its check not made yet
    std::vector<Checked> answered;
};

SteamJoinLookup::SteamJoinLookup(SteamHostLookup lookup) : shared(std::make_unique<Shared>()) {
    shared->lookup = std::move(lookup);
    worker = std::jthread([&state = *shared](std::stop_token stop) {
        for (;;) {
            Checked next;
            {
                std::unique_lock held(state.lock);
                // Returns false only when a stop is requested and nothing waits; a target still
                // waiting at that moment is checked before the thread ends.
                if (!state.wake.wait(held, stop, [&] { return state.waiting.has_value(); })) return;
                next = std::move(*state.waiting);
                // A moved-from optional still counts as filled, so without the reset the loop
                // would take the same slot again.
                state.waiting.reset();
            }
            // Runs without the lock, so check() and take_checked() do not wait out a slow lookup.
            next.check = check_join_target(*next.check.target, state.lookup);
            std::lock_guard held(state.lock);
            state.answered.push_back(std::move(next));
        }
    });
}

SteamJoinLookup::~SteamJoinLookup() {
    worker.request_stop();
    // Assigning an empty thread joins the old one while shared still exists. Destruction therefore
    // waits for a lookup in progress.
    worker = {};
}

void SteamJoinLookup::check(SteamJoinTarget target, std::string source) {
    {
        std::lock_guard held(shared->lock);
        // There is one slot: a newer target replaces one the worker has not taken, which then gets
        // no answer. A check already running still delivers its own.
        shared->waiting = Checked{{std::move(target), {}}, std::move(source)};
    }
    // Notified after unlocking, so the woken worker does not run straight into a held lock.
    shared->wake.notify_one();
}

std::vector<SteamJoinLookup::Checked> SteamJoinLookup::take_checked() {
    std::lock_guard held(shared->lock);
    // Hands over the answers so far, in the order they were finished, and leaves the list empty;
    // it does not wait for more.
    return std::exchange(shared->answered, {});
}

std::optional<std::string> endpoint_connect_string(std::string_view host, std::uint16_t port) {
    // host_names_this_machine may resolve the name, so this call can block.
    if (host.empty() || port == 0 || host_names_this_machine(host)) return std::nullopt;
    std::string endpoint = std::string(host) + ":" + std::to_string(port);
    // Keeps the result readable by the parser. A host with a space, which would split into further
    // tokens, or an IPv6 host is refused here.
    if (!looks_like_endpoint(endpoint)) return std::nullopt;
    return "+connect " + endpoint;
}

bool SteamJoinDeduplicator::accept(const SteamJoinTarget& target,
                                   std::chrono::steady_clock::time_point now) {
    // The window runs from the last accepted target; a refused repeat does not extend it. Only one
    // target is remembered, so A, B, A in quick succession are all accepted.
    if (last && *last == target && now - last_time < std::chrono::milliseconds(window_ms))
        return false;
    last = target;
    last_time = now;
    return true;
}

}  // namespace quarrion::platform
