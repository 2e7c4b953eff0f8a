#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/stand_in_relay/loopback_udp.h"

namespace quarrion::testing {

// A server bundle whose "Quarrion" program is a shell script with this body:
// the program file (mode 0755), its "_internal" folder and a "maps" folder,
// in `folder`. The script runs with the bundle as its working folder.
void write_fake_local_server(const std::filesystem::path& folder, std::string_view body);

// A body that reports "ready" in the status file for the port and mode of
// its config.toml, then waits for one line on its standard input, writes it
// to "control-line" in the bundle and exits.
std::string ready_fake_server_body();

// A body that writes the port of its config.toml to "port" in the bundle,
// waits (at most 60 s) until the test creates "go" there, then goes on as
// ready_fake_server_body: so that the test can put its game server on the
// port the client allocated before the server reports ready.
std::string gated_ready_fake_server_body();

// A body that writes the port of its config.toml to "port" in the bundle,
// waits (at most 60 s) until the test creates "go-<port>" there, then binds
// the port on 127.0.0.1 itself, writes no status file and answers each
// local network query but the first with `answer`, counting them in
// "queries"; when the port is taken it says "cannot listen on UDP port
// <port>" and exits with 1. One line on its standard input goes to
// "control-line" and ends it.
std::string answering_fake_server_body(std::string_view answer);

// A bundle whose "Quarrion" and "QuarrionMapCreator" are copies of the
// compiled stand-in server program (tests/support/fake_local_server_main.cpp,
// from the built programs' folder), with its "_internal" and "maps" folders.
void write_stand_in_local_server(const std::filesystem::path& folder);

// The stand-in's behaviour words (QUARRION_FAKE_SERVER) and record folder
// (QUARRION_FAKE_SERVER_RECORD), set in the test's environment, which the
// client's server inherits, for the life of the object.
class StandInBehaviour {
public:
    StandInBehaviour(const std::string& words, const std::filesystem::path& record_folder);
    ~StandInBehaviour();
    StandInBehaviour(const StandInBehaviour&) = delete;
    StandInBehaviour& operator=(const StandInBehaviour&) = delete;
};

// A UDP socket on 127.0.0.1 with a wake-up pipe, as the stand-in relay opens
// its own.
using stand_in::open_loopback_udp;

// Sends every datagram on a loopback UDP port back to its sender, on a
// thread of its own.
class UdpEcho {
public:
    UdpEcho();
    ~UdpEcho();
    UdpEcho(const UdpEcho&) = delete;
    UdpEcho& operator=(const UdpEcho&) = delete;
    std::uint16_t port() const { return bound_port; }  // 0 when the bind failed

private:
    int socket_descriptor = -1;
    int wake[2] = {-1, -1};
    std::uint16_t bound_port = 0;
    std::thread thread;
};

// A UDP port held by the test: bound on every interface, at `port` or, with
// 0, at one the system picks. Released on destruction.
class HeldUdpPort {
public:
    explicit HeldUdpPort(std::uint16_t port = 0);
    ~HeldUdpPort();
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;
    std::uint16_t port() const { return bound_port; }  // 0 when the bind failed
    // Frees the port; port() still names it.
    void release();

private:
    int socket_descriptor = -1;
    std::uint16_t bound_port = 0;
};

// What a server answers on its game port to the local network query: bound
// on `host` at `port` (0: one the system picks), a thread of its own answers
// each "HELLOLAN" datagram with the datagrams of `answers` in order; with
// none it stays silent. The first `unanswered` queries get no answer.
// `before_answer` runs on the responder's thread between a query and its
// answer.
class FakeLanResponder {
public:
    explicit FakeLanResponder(std::vector<std::string> answers, std::uint16_t port = 0,
                              const std::string& host = "127.0.0.1", std::size_t unanswered = 0,
                              std::function<void()> before_answer = {});
    ~FakeLanResponder();
    FakeLanResponder(const FakeLanResponder&) = delete;
    FakeLanResponder& operator=(const FakeLanResponder&) = delete;
    std::uint16_t port() const { return bound_port; }  // 0 when the bind failed
    std::size_t queries() const { return query_count.load(); }
    // Waits until the responder has sent its answers once; false when that
    // did not happen within the time.
    bool wait_until_answered(std::chrono::milliseconds within = std::chrono::seconds(30)) const;

private:
    void serve();

    std::vector<std::string> answers;
    std::size_t unanswered = 0;
    std::function<void()> before_answer;
    mutable std::mutex answered_mutex;
    mutable std::condition_variable answered_changed;
    bool answered = false;
    int socket_descriptor = -1;
    std::uint16_t bound_port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> query_count{0};
    std::thread thread;
};

}  // namespace quarrion::testing
