/*
 * Plays a relay on a loopback UDP socket for tests, with its own thread receiving what the host
 * sends. Each datagram long enough to parse is checked against the allocation and key, logged, and
 * perhaps answered, while the test's thread sends datagrams of its own and waits on the log. The
 * mutex guards the log, the host's address, the sequence number and the last bytes sent, which
 * both threads use.
 */
#include "tests/support/test_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/fake_local_server.h"

namespace quarrion::testing {

namespace {

// Magic at 0, version at 4, type at 5, allocation at 6, number at 22, peer at 30 and payload
// length at 34, which makes 36 bytes; the tag follows the payload.
constexpr std::size_t header = 36;
constexpr std::size_t tag = 32;

std::uint64_t big_endian(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

}  // namespace

TestRelay::TestRelay(const Allocation& allocation_in, const Key& key_in)
    : allocation(allocation_in), key(key_in) {
    // On either early return no thread is started, which the destructor allows for by testing
    // joinable.
    if (sodium_init() < 0) return;
    if (!open_loopback_udp(socket_descriptor, wake, bound_port)) return;
    thread = std::thread([this] { serve(); });
}

TestRelay::~TestRelay() {
    if (thread.joinable()) {
        (void)!::write(wake[1], "x", 1);
        // The join comes before the descriptors are closed, since serve polls and reads them until
        // it returns.
        thread.join();
    }
    for (int descriptor : {socket_descriptor, wake[0], wake[1]})
        if (descriptor >= 0) ::close(descriptor);
}

std::vector<std::uint8_t> TestRelay::encode(std::uint8_t type, std::uint64_t number,
                                            std::uint32_t peer_id,
                                            const std::vector<std::uint8_t>& payload) const {
    std::vector<std::uint8_t> out(header + payload.size() + tag);
    std::memcpy(out.data(), "ZHQR", 4);
    out[4] = 1;
    out[5] = type;
    std::memcpy(out.data() + 6, allocation.data(), allocation.size());
    // Highest byte first, matching big_endian above. The payload length has only two bytes, so a
    // payload must stay below 65,536 bytes; 300 is stored as 1 and 44.
    for (int i = 0; i < 8; ++i)
        out[22 + i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        out[30 + i] = static_cast<std::uint8_t>(peer_id >> (24 - 8 * i));
    out[34] = static_cast<std::uint8_t>(payload.size() >> 8);
    out[35] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + header);
    // The tag covers the header and payload, so it has to be computed after both are filled in.
    crypto_auth_hmacsha256(out.data() + header + payload.size(), out.data(),
                           header + payload.size(), key.data());
    return out;
}

void TestRelay::set_acknowledging(bool on) {
    const std::lock_guard lock(mutex);
    acknowledging = on;
}

// The caller must hold the mutex. The bytes are kept as the last sent even when no host has been
// heard from and nothing goes out.
void TestRelay::send_locked(const std::vector<std::uint8_t>& bytes) {
    last = bytes;
    if (host_known)
        (void)::sendto(socket_descriptor, bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&host), sizeof host);
}

void TestRelay::send_to_host(std::uint8_t type, std::uint32_t peer_id,
                             const std::vector<std::uint8_t>& payload) {
    const std::lock_guard lock(mutex);
    send_locked(encode(type, ++sequence, peer_id, payload));
}

void TestRelay::send_raw(const std::vector<std::uint8_t>& bytes) {
    const std::lock_guard lock(mutex);
    send_locked(bytes);
}

// Looks at the number without taking it; an answer from the serving thread may use it first.
std::uint64_t TestRelay::next_sequence() const {
    const std::lock_guard lock(mutex);
    return sequence + 1;
}

std::vector<std::uint8_t> TestRelay::last_sent() const {
    const std::lock_guard lock(mutex);
    return last;
}

std::vector<RelayReceived> TestRelay::received() const {
    const std::lock_guard lock(mutex);
    return log;
}

bool TestRelay::wait_for(const std::function<bool(const std::vector<RelayReceived>&)>& done,
                         std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    // The predicate runs with the mutex held, so it should look only at the log it is given and
    // not call members that lock again.
    return changed.wait_for(lock, limit, [&] { return done(log); });
}

void TestRelay::serve() {
    std::vector<std::uint8_t> buffer(65'536);
    for (;;) {
        pollfd watched[2] = {{socket_descriptor, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        // The wake descriptor is looked at first, so datagrams still queued at shutdown are not
        // read.
        if (watched[1].revents != 0) return;
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got = ::recvfrom(socket_descriptor, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < static_cast<ssize_t>(header + tag)) continue;
        const auto size = static_cast<std::size_t>(got);
        RelayReceived record;
        record.bytes.assign(buffer.begin(), buffer.begin() + got);
        record.type = buffer[5];
        record.sequence = big_endian(buffer.data() + 22, 8);
        record.peer_id = static_cast<std::uint32_t>(big_endian(buffer.data() + 30, 4));
        const std::size_t n = big_endian(buffer.data() + 34, 2);
        // The size comparison must come first: n is the sender's claim, and only a match keeps the
        // tag check within the bytes received.
        record.tag_ok = size == header + n + tag && std::memcmp(buffer.data(), "ZHQR", 4) == 0 &&
                        buffer[4] == 1 &&
                        std::memcmp(buffer.data() + 6, allocation.data(), allocation.size()) == 0 &&
                        crypto_auth_hmacsha256_verify(buffer.data() + header + n, buffer.data(),
                                                      header + n, key.data()) == 0;
        if (record.tag_ok)
            record.payload.assign(buffer.begin() + header, buffer.begin() + header + n);
        const std::lock_guard lock(mutex);
        // Later sends go to whoever sent the latest logged datagram, whether or not its tag
        // matched.
        host = from;
        host_known = true;
        // Decided before the record is moved into the log, after which its fields should not be
        // relied on.
        const bool answer =
            record.tag_ok && acknowledging && (record.type == 1 || record.type == 5);
        log.push_back(std::move(record));
        if (answer) send_locked(encode(2, ++sequence, 0, {}));
        // Waiters are woken after any answer is sent, so last_sent already shows it when they
        // look.
        changed.notify_all();
    }
}

}  // namespace quarrion::testing
