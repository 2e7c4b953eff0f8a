/*
 * Gives tests a replacement for the local server: bundles with a script or a compiled program,
 * shell bodies for the script, and UDP sockets run by the test itself. A script gets the config
 * file as $2, takes its port from there and ends after a line on its standard input. The socket
 * classes bind in their constructors and report failure as port 0 instead of throwing. The two
 * with a thread start it after the bind, and their destructors join it before closing the
 * descriptors it uses.
 */
#include "tests/support/fake_local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/environment_lock.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {

void write_fake_local_server(const std::filesystem::path& folder, std::string_view body) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "_internal");
    fs::create_directories(folder / "maps");
    const fs::path program = folder / "Quarrion";
    // The interpreter line is added here, so `body` starts with its first command.
    write_file(program, "#!/bin/sh\n" + std::string(body));
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
}

void write_stand_in_local_server(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "_internal");
    fs::create_directories(folder / "maps");
    const fs::path stand_in = bin_dir() / "quarrion_fake_local_server";
    for (const char* name : {"Quarrion", "QuarrionMapCreator"}) {
        // Overwriting lets a test lay out the same folder again; copy_file would otherwise fail on
        // the existing program.
        fs::copy_file(stand_in, folder / name, fs::copy_options::overwrite_existing);
        fs::permissions(folder / name, fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    }
}

StandInBehaviour::StandInBehaviour(const std::string& words,
                                   const std::filesystem::path& record_folder) {
    core::set_environment_value("QUARRION_FAKE_SERVER", words);
    core::set_environment_value("QUARRION_FAKE_SERVER_RECORD", record_folder.string());
}

StandInBehaviour::~StandInBehaviour() {
    // Held over both removals. The variables are removed, not put back to earlier values, so a
    // second object alive at the same time would lose its settings too.
    const auto lock = core::lock_environment();
    ::unsetenv("QUARRION_FAKE_SERVER");
    ::unsetenv("QUARRION_FAKE_SERVER_RECORD");
}

UdpEcho::UdpEcho() {
    // No thread starts on failure, and the destructor then just closes whatever was opened.
    if (!open_loopback_udp(socket_descriptor, wake, bound_port)) return;
    thread = std::thread([this] {
        // Larger than the biggest UDP payload over IPv4, 65,507 bytes, so no datagram is cut
        // short.
        std::vector<char> buffer(65'536);
        for (;;) {
            // The wait has no time limit; the pipe is what lets the destructor end it.
            pollfd watched[2] = {{socket_descriptor, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) continue;
            // Looked at before the socket, so a stop wins over datagrams still queued.
            if (watched[1].revents != 0) return;
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t got = ::recvfrom(socket_descriptor, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &from_size);
            // An empty datagram gives 0 and is echoed as well; a negative value is an error and is
            // skipped.
            if (got >= 0)
                (void)::sendto(socket_descriptor, buffer.data(), static_cast<std::size_t>(got), 0,
                               reinterpret_cast<const sockaddr*>(&from), from_size);
        }
    });
}

UdpEcho::~UdpEcho() {
    // The byte wakes the poll, and the join comes before the closes below, so the thread cannot
    // use a closed or reused descriptor.
    if (thread.joinable()) {
        (void)!::write(wake[1], "x", 1);
        thread.join();
    }
    for (int descriptor : {socket_descriptor, wake[0], wake[1]})
        if (descriptor >= 0) ::close(descriptor);
}

// The status goes into a ".tmp" file that mv then renames, so a reader finds the whole JSON or no
// new file. `read line` holds the script until its input brings a line.
std::string ready_fake_server_body() {
    // $2 is the config.toml the client wrote.
    return R"sh(port=$(sed -n 's/^port = //p' "$2")
mode=$(sed -n 's/^default_mode = "\(.*\)"$/\1/p' "$2")
echo "fake server on UDP $port"
printf '{"schema_version":1,"session":"%s","port":%s,"mode":"%s","state":"ready"}' \
  "$ZHQ_NATIVE_HOST_SESSION" "$port" "$mode" > "$ZHQ_NATIVE_HOST_STATUS.tmp"
mv "$ZHQ_NATIVE_HOST_STATUS.tmp" "$ZHQ_NATIVE_HOST_STATUS"
read line
printf '%s\n' "$line" > control-line
)sh";
}

namespace {

// Names the port of config.toml ($2) in "port" in the bundle, whole.
constexpr const char* name_the_port = R"sh(port=$(sed -n 's/^port = //p' "$2")
printf '%s' "$port" > port.tmp && mv port.tmp port
)sh";

}  // namespace

// 1200 sleeps of 0.05 s make the 60 s. When they run out the body goes on just the same and
// reports ready without "go".
std::string gated_ready_fake_server_body() {
    return std::string(name_the_port) + R"sh(waited=0
while [ ! -e go ] && [ "$waited" -lt 1200 ]; do sleep 0.05; waited=$((waited + 1)); done
)sh" + ready_fake_server_body();
}

// `answer` lands between single quotes in the shell text, so it must not contain one; the Python
// program keeps to double quotes for the same reason. `exec` puts Python in the shell's place, so
// it gets the input and signals directly. The count is written before the reply: query 1 leaves 1
// in "queries" and no answer, query 2 leaves 2 and is answered.
std::string answering_fake_server_body(std::string_view answer) {
    return std::string(name_the_port) +
           R"sh(waited=0
while [ ! -e "go-$port" ] && [ "$waited" -lt 1200 ]; do sleep 0.05; waited=$((waited + 1)); done
exec python3 -c '
import os, select, socket, sys
port = int(sys.argv[1])
game = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    game.bind(("127.0.0.1", port))
except OSError:
    print("cannot listen on UDP port %d" % port, flush=True)
    sys.exit(1)
queries = 0
while True:
    ready = select.select([sys.stdin, game], [], [])[0]
    if game in ready:
        data, peer = game.recvfrom(65536)
        if data == b"HELLOLAN":
            queries += 1
            with open("queries.tmp", "w") as out:
                out.write(str(queries))
            os.replace("queries.tmp", "queries")
            if queries > 1:
                game.sendto(sys.argv[2].encode(), peer)
    if sys.stdin in ready:
        with open("control-line", "w") as out:
            out.write(sys.stdin.readline())
        sys.exit(0)
' "$port" ')sh" +
           std::string(answer) + "'\n";
}

HeldUdpPort::HeldUdpPort(std::uint16_t port) {
    // Close-on-exec keeps the descriptor out of programs the test starts, which would hold the
    // port after release().
    socket_descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_descriptor < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    // getsockname reads back the real port, which matters when 0 let the system pick one.
    if (::bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        release();
        return;
    }
    bound_port = ntohs(address.sin_port);
}

HeldUdpPort::~HeldUdpPort() {
    release();
}

void HeldUdpPort::release() {
    if (socket_descriptor >= 0) ::close(socket_descriptor);
    // Makes a second call do nothing, as when the destructor follows an explicit release().
    socket_descriptor = -1;
}

FakeLanResponder::FakeLanResponder(std::vector<std::string> answers_in, std::uint16_t port,
                                   const std::string& host, std::size_t unanswered_queries,
                                   std::function<void()> before)
    : answers(std::move(answers_in)),
      unanswered(unanswered_queries),
      before_answer(std::move(before)) {
    socket_descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_descriptor < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    // inet_pton takes a dotted address and returns 1 just for a valid one, so a host name such as
    // "localhost" ends up here as a failure.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(socket_descriptor);
        socket_descriptor = -1;
        return;
    }
    bound_port = ntohs(address.sin_port);
    // Started last, once the socket and port are set; queries that arrive before it runs wait in
    // the bound socket.
    thread = std::thread([this] { serve(); });
}

FakeLanResponder::~FakeLanResponder() {
    // serve() looks at this flag at least every 20 ms while idle, so the join is short unless
    // before_answer is still running.
    stopping.store(true);
    if (thread.joinable()) thread.join();
    if (socket_descriptor >= 0) ::close(socket_descriptor);
}

void FakeLanResponder::serve() {
    char buffer[512];
    while (!stopping.load()) {
        pollfd watched{socket_descriptor, POLLIN, 0};
        if (::poll(&watched, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t received = ::recvfrom(socket_descriptor, buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&from), &from_size);
        // The datagram must be exactly these 8 bytes; a longer one that begins with them is
        // ignored and not counted.
        if (received != 8 || std::string_view(buffer, 8) != "HELLOLAN") continue;
        // fetch_add returns the count before this query: with `unanswered` 2, the first two see 0
        // and 1 and are skipped, the third sees 2 and is answered. queries() counts the skipped
        // ones too.
        if (query_count.fetch_add(1) < unanswered) continue;
        if (before_answer) before_answer();
        for (const std::string& answer : answers)
            (void)::sendto(socket_descriptor, answer.data(), answer.size(), 0,
                           reinterpret_cast<const sockaddr*>(&from), from_size);
        const std::lock_guard lock(answered_mutex);
        // Set after the sends and not reset, so later waits return at once. It is set even when
        // `answers` is empty.
        answered = true;
        answered_changed.notify_all();
    }
}

bool FakeLanResponder::wait_until_answered(std::chrono::milliseconds within) const {
    std::unique_lock lock(answered_mutex);
    // The flag is tested before sleeping, so an answer sent before this call counts.
    return answered_changed.wait_for(lock, within, [this] { return answered; });
}

}  // namespace quarrion::testing
