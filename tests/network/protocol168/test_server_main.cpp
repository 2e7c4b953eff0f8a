// A protocol 168 server for trying the client by hand on loopback: it plays
// the standard handshake with a generated map and then stays live until
// interrupted.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/network/protocol168/test_server.h"

namespace {
std::atomic<bool> interrupted{false};
void on_signal(int) {
    interrupted.store(true);
}
}  // namespace

int main(int argc, char** argv) {
    quarrion::testing::HandshakeScript script;
    std::uint16_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag given last with no value fails this test and falls through to the usage text and
        // exit code 2.
        if (arg == "--port" && i + 1 < argc) {
            port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--password" && i + 1 < argc) {
            script.password = argv[++i];
        } else if (arg == "--flight") {
            script.initial_info.with_flight = true;
        } else {
            std::cerr << "usage: protocol168_test_server [--port N] [--password P] [--flight]\n";
            return 2;
        }
    }
    quarrion::testing::Protocol168TestServer server;
    if (!server.start(quarrion::testing::handshake_steps(script), port)) {
        std::cerr << "protocol168_test_server: cannot listen on 127.0.0.1\n";
        return 1;
    }
    // Flushes at once, so a script reading the output learns the port while the process sits in
    // the loop below.
    std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // The 200 ms limit on each wait bounds how long a signal goes unnoticed: the handler only sets
    // the flag, and the stop itself runs here on the main thread. A wait that reports a disconnect
    // also ends the run.
    while (!interrupted.load()) {
        if (server.wait_disconnected(std::chrono::milliseconds(200))) break;
    }
    server.stop();
    return 0;
}
