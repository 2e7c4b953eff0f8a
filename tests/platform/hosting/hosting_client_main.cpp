// A client that hosts and then dies: it starts its server from a worker
// thread that ends at once (as the frontend's host start does), prints
// "hosting <port>" when the server has been started, and then waits to be
// killed. Usage: quarrion_hosting_client <bundle> <session root> <port>.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/hosting/local_server_process.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <bundle> <session root> <port>\n", argv[0]);
        return 2;
    }
    quarrion::platform::LocalServerLaunchConfig config;
    config.bundle_directory = argv[1];
    config.session_root = argv[2];
    config.preferred_port = static_cast<std::uint16_t>(std::atoi(argv[3]));
    config.admin_password = "abcdefghijkmnop2";
    config.creator_token = std::string(32, 'C');
    // Never destroyed: the process is to die with its server running.
    auto* server = new quarrion::platform::LocalServerProcess();
    std::string error;
    bool started = false;
    std::thread([&] { started = server->start(config, error); }).join();
    if (!started) {
        std::fprintf(stderr, "start failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("hosting %u\n", static_cast<unsigned>(server->port()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
