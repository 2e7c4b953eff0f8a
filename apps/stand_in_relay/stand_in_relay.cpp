/*
 * Serves one loopback UDP port from a background thread, either recording what a host sends or,
 * when forwarding, carrying datagrams between one host and its peers. serve() parses and
 * authenticates each datagram, then logs it and wakes wait_for(), or hands it to forward_locked().
 * Datagrams for the host are framed by encode() and leave through send_locked(). The mutex guards
 * the state the thread shares with callers, and the _locked methods expect it to be held already.
 */
#include "apps/stand_in_relay/stand_in_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>

namespace quarrion::stand_in {

namespace {

// Layout, integers big-endian: bytes 0-3 "ZHQR", 4 a fixed 1, 5 the type, 6-21 the allocation,
// 22-29 the sequence, 30-33 the peer id, 34-35 the payload length, then the payload and its
// HMAC-SHA256 tag. An empty payload makes 68 bytes.
constexpr std::size_t header = 36;
constexpr std::size_t tag = 32;

std::uint64_t big_endian(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

std::uint64_t address_number(const sockaddr_in& address) {
    return (std::uint64_t{ntohl(address.sin_addr.s_addr)} << 16) | ntohs(address.sin_port);
}

}  // namespace

bool open_loopback_udp(int& socket_descriptor, int (&wake)[2], std::uint16_t& port) {
    socket_descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_descriptor < 0 || ::pipe2(wake, O_CLOEXEC) != 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the system choose, and getsockname reads the choice back; port is
    // written only when both succeed.
    if (::bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    port = ntohs(address.sin_port);
    return true;
}

StandInRelay::StandInRelay(const Allocation& allocation_in, const Key& key_in, bool forwarding_in)
    : allocation(allocation_in), key(key_in), forwarding(forwarding_in) {
    if (sodium_init() < 0) return;
    if (!open_loopback_udp(socket_descriptor, wake, bound_port)) return;
    thread = std::thread([this] { serve(); });
}

StandInRelay::~StandInRelay() {
    // The byte ends the thread's endless poll. Joining comes before closing, so serve() never
    // polls a closed descriptor.
    if (thread.joinable()) {
        (void)!::write(wake[1], "x", 1);
        thread.join();
    }
    for (int descriptor : {socket_descriptor, wake[0], wake[1]})
        if (descriptor >= 0) ::close(descriptor);
}

// The tag covers everything before it, so it must be computed last. The length field has 16 bits,
// so a payload may hold at most 65535 bytes; 300 is stored as 1, 44.
std::vector<std::uint8_t> StandInRelay::encode(std::uint8_t type, std::uint64_t number,
                                               std::uint32_t peer_id,
                                               const std::vector<std::uint8_t>& payload) const {
    std::vector<std::uint8_t> out(header + payload.size() + tag);
    std::memcpy(out.data(), "ZHQR", 4);
    out[4] = 1;
    out[5] = type;
    std::memcpy(out.data() + 6, allocation.data(), allocation.size());
    for (int i = 0; i < 8; ++i)
        out[22 + i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        out[30 + i] = static_cast<std::uint8_t>(peer_id >> (24 - 8 * i));
    out[34] = static_cast<std::uint8_t>(payload.size() >> 8);
    out[35] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + header);
    crypto_auth_hmacsha256(out.data() + header + payload.size(), out.data(),
                           header + payload.size(), key.data());
    return out;
}

void StandInRelay::set_acknowledging(bool on) {
    const std::lock_guard lock(mutex);
    acknowledging = on;
}

void StandInRelay::send_locked(const std::vector<std::uint8_t>& bytes) {
    // Kept even while no host is known, so last_sent() can return bytes that never left.
    last = bytes;
    if (host_known)
        (void)::sendto(socket_descriptor, bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&host), sizeof host);
}

void StandInRelay::send_to_host(std::uint8_t type, std::uint32_t peer_id,
                                const std::vector<std::uint8_t>& payload) {
    const std::lock_guard lock(mutex);
    send_locked(encode(type, ++sequence, peer_id, payload));
}

void StandInRelay::send_raw(const std::vector<std::uint8_t>& bytes) {
    const std::lock_guard lock(mutex);
    send_locked(bytes);
}

std::vector<std::uint8_t> StandInRelay::last_sent() const {
    const std::lock_guard lock(mutex);
    return last;
}

std::vector<RelayReceived> StandInRelay::received() const {
    const std::lock_guard lock(mutex);
    return log;
}

// The predicate runs with the mutex held, so it must use its argument and not call received(). It
// is tested before waiting, and on timeout its last value is returned. The log grows only when not
// forwarding.
bool StandInRelay::wait_for(const std::function<bool(const std::vector<RelayReceived>&)>& done,
                            std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(log); });
}

void StandInRelay::serve() {
    std::vector<std::uint8_t> buffer(65'536);
    for (;;) {
        pollfd watched[2] = {{socket_descriptor, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) return;
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got = ::recvfrom(socket_descriptor, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < 0) continue;
        const auto size = static_cast<std::size_t>(got);
        // This also keeps the fixed offsets read below inside the received bytes. When not
        // forwarding, short datagrams are dropped unlogged.
        if (size < header + tag) {
            // Too short for a relay datagram: a peer's, when forwarding.
            const std::lock_guard lock(mutex);
            if (forwarding) forward_locked({}, from, buffer.data(), size);
            continue;
        }
        RelayReceived record;
        record.bytes.assign(buffer.begin(), buffer.begin() + got);
        record.type = buffer[5];
        record.sequence = big_endian(buffer.data() + 22, 8);
        record.peer_id = static_cast<std::uint32_t>(big_endian(buffer.data() + 30, 4));
        const std::size_t n = big_endian(buffer.data() + 34, 2);
        // The length field comes from the sender, so it is matched against the real size before
        // the tag check relies on it: 68 bytes claiming a payload of 300 fail, since 368 were
        // needed. The fields above stay filled in even then.
        record.tag_ok = size == header + n + tag && std::memcmp(buffer.data(), "ZHQR", 4) == 0 &&
                        buffer[4] == 1 &&
                        std::memcmp(buffer.data() + 6, allocation.data(), allocation.size()) == 0 &&
                        crypto_auth_hmacsha256_verify(buffer.data() + header + n, buffer.data(),
                                                      header + n, key.data()) == 0;
        if (record.tag_ok)
            record.payload.assign(buffer.begin() + header, buffer.begin() + header + n);
        const std::lock_guard lock(mutex);
        if (forwarding) {
            forward_locked(record, from, buffer.data(), size);
            continue;
        }
        host = from;
        host_known = true;
        // Decided before the record is moved into the log, which leaves it unusable.
        const bool answer =
            record.tag_ok && acknowledging && (record.type == 1 || record.type == 5);
        log.push_back(std::move(record));
        if (answer) send_locked(encode(2, ++sequence, 0, {}));
        changed.notify_all();
    }
}

void StandInRelay::forward_locked(const RelayReceived& record, const sockaddr_in& from,
                                  const std::uint8_t* bytes, std::size_t size) {
    const bool from_host = host_known && address_number(from) == address_number(host);
    if (record.tag_ok) {
        // Only a datagram under the allocation's key speaks for the host, and
        // only once: one whose sequence is not above the last accepted is a
        // replay, whoever sends it, and neither moves nor answers the host.
        if (host_sequence && record.sequence <= *host_sequence) return;
        host_sequence = record.sequence;
        host = from;
        host_known = true;
        if (record.type == 1 || record.type == 5) {
            if (acknowledging) send_locked(encode(2, ++sequence, 0, {}));
        } else if (record.type == 3) {
            // The payload goes out bare, without header or tag; an id that no peer has been given
            // is dropped silently.
            const auto peer = peers.find(record.peer_id);
            if (peer != peers.end())
                (void)::sendto(socket_descriptor, record.payload.data(), record.payload.size(), 0,
                               reinterpret_cast<const sockaddr*>(&peer->second),
                               sizeof peer->second);
        } else if (record.type == 6) {
            // Peers' datagrams are now dropped until the host is accepted again. host_sequence is
            // kept, so a returning host must continue above its last number.
            host_known = false;
        }
        return;
    }
    // Anything else from the host is dropped; from anyone else it is a
    // peer's game datagram (of at most 32768 bytes), carried to the host.
    if (from_host || !host_known || size == 0 || size > 32'768) return;
    const std::uint64_t number = address_number(from);
    auto known = peer_ids.find(number);
    if (known == peer_ids.end()) {
        // Entries are not removed here, so the map's size yields the next unused id: the first
        // peer gets 1, the 64th gets 64, and a 65th is ignored while known peers are still served.
        if (peers.size() >= 64) return;
        const auto id = static_cast<std::uint32_t>(peer_ids.size() + 1);
        known = peer_ids.emplace(number, id).first;
        peers.emplace(id, from);
    }
    // The id tells the host which peer spoke; a type 3 datagram with the same id goes back to that
    // address.
    send_locked(
        encode(4, ++sequence, known->second, std::vector<std::uint8_t>(bytes, bytes + size)));
}

}  // namespace quarrion::stand_in
