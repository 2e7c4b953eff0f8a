// A stand-in for the dedicated-server program, started by the client as
// "Quarrion" or "QuarrionMapCreator" with "--config <file> --control-stdin".
// It reads its port and mode from the config file, prints a line to its log,
// writes its status file (starting, then ready) and exits after reading
// "shutdown\n" on its standard input.
//
// QUARRION_FAKE_SERVER (inherited from the client) holds words that change
// that:
//   silent           writes no status file
//   ignore-shutdown  stays after the shutdown line
//   stubborn         also ignores SIGTERM, and leaves a sleeping grandchild
//                    in its process group that holds its UDP port
//   echo             sends every UDP datagram on its port back to its sender
//   record           writes what it was started with into the folder
//                    QUARRION_FAKE_SERVER_RECORD (outside the session):
//                    "argv", "cwd", "environ" (one entry a line), "fds" (the
//                    kind of descriptors 0 to 2), "descriptors" (every
//                    other open descriptor, one number a line), "pid"
// With QUARRION_FAKE_SERVER_RECORD set it also writes "control-line" (each
// line read on its input), "sigterm" and "grandchild" (its process id) there.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string record_dir;
volatile sig_atomic_t terminated = 0;

bool has_word(const std::string& words, const std::string& word) {
    std::istringstream in(words);
    std::string each;
    while (in >> each)
        if (each == word) return true;
    return false;
}

void write_whole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

// A record appears whole: the test reads it as soon as it exists, so the
// text goes into a temporary beside it that then takes the record's name.
void append_record(const std::string& name, const std::string& text) {
    if (record_dir.empty()) return;
    const std::string path = record_dir + "/" + name;
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    whole += text;
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << whole;
    }
    std::rename(temporary.c_str(), path.c_str());
}

std::string quoted_value(const std::string& config, const std::string& key) {
    const std::string prefix = "\n" + key + " = \"";
    const std::size_t at = config.find(prefix);
    if (at == std::string::npos) return {};
    const std::size_t start = at + prefix.size();
    return config.substr(start, config.find('"', start) - start);
}

std::string descriptor_kind(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return "closed";
    if (S_ISSOCK(info.st_mode)) return "socket";
    if (S_ISREG(info.st_mode)) return "file";
    if (S_ISFIFO(info.st_mode)) return "pipe";
    if (S_ISCHR(info.st_mode)) return "device";
    return "other";
}

void write_status(const std::string& state, unsigned port, const std::string& mode) {
    const char* file = std::getenv("ZHQ_NATIVE_HOST_STATUS");
    const char* session = std::getenv("ZHQ_NATIVE_HOST_SESSION");
    if (file == nullptr || session == nullptr) return;
    write_whole(file, std::string("{\"schema_version\":1,\"session\":\"") + session +
                          "\",\"port\":" + std::to_string(port) + ",\"mode\":\"" + mode +
                          "\",\"state\":\"" + state + "\"}");
}

void on_sigterm(int) {
    terminated = 1;
}

// The open descriptors above 2, before the program opens any of its own.
std::string inherited_descriptors() {
    std::string numbers;
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return "unknown\n";
    while (const dirent* entry = ::readdir(listing)) {
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor > 2 && descriptor != ::dirfd(listing))
            numbers += std::string(entry->d_name) + "\n";
    }
    ::closedir(listing);
    return numbers;
}

int bind_udp(unsigned port) {
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (descriptor >= 0 &&
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--config" ||
        std::string(argv[3]) != "--control-stdin") {
        std::fprintf(stderr, "usage: %s --config <file> --control-stdin\n", argv[0]);
        return 2;
    }
    const std::string descriptors = inherited_descriptors();
    const char* words_text = std::getenv("QUARRION_FAKE_SERVER");
    const std::string words = words_text ? words_text : "";
    if (const char* dir = std::getenv("QUARRION_FAKE_SERVER_RECORD")) record_dir = dir;

    std::ifstream config_in(argv[2], std::ios::binary);
    std::stringstream config_text;
    config_text << config_in.rdbuf();
    const std::string config = "\n" + config_text.str();
    const std::size_t port_at = config.find("\nport = ");
    const unsigned port =
        port_at == std::string::npos ? 0U : static_cast<unsigned>(std::atoi(&config[port_at + 8]));
    const std::string mode = quoted_value(config, "default_mode");

    if (has_word(words, "record")) {
        std::string arguments;
        for (int i = 0; i < argc; ++i)
            arguments += std::string(argv[i]) + "\n";
        append_record("argv", arguments);
        char cwd[4096] = {};
        append_record("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
        std::string entries;
        for (char** entry = environ; entry && *entry; ++entry)
            entries += std::string(*entry) + "\n";
        append_record("environ", entries);
        append_record("fds", descriptor_kind(0) + "\n" + descriptor_kind(1) + "\n" +
                                 descriptor_kind(2) + "\n");
        append_record("descriptors", descriptors);
        append_record("pid", std::to_string(::getpid()));
    }
    std::printf("fake server on UDP %u\n", port);
    std::fflush(stdout);

    const bool stubborn = has_word(words, "stubborn");
    const bool ignore_shutdown = stubborn || has_word(words, "ignore-shutdown");
    int game = -1;
    if (stubborn) {
        struct sigaction action {};
        action.sa_handler = on_sigterm;
        ::sigaction(SIGTERM, &action, nullptr);
        game = bind_udp(port);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::signal(SIGTERM, SIG_IGN);
            for (;;)
                ::pause();
        }
        append_record("grandchild", std::to_string(grandchild));
    } else if (has_word(words, "echo")) {
        game = bind_udp(port);
    }

    const bool silent = has_word(words, "silent");
    if (!silent) write_status("starting", port, mode);
    if (!silent) write_status("ready", port, mode);

    std::string pending;
    bool input_open = true;
    std::vector<char> datagram(65'536);
    for (;;) {
        if (terminated) {
            terminated = 0;
            append_record("sigterm", "1");
        }
        pollfd watched[2] = {{input_open ? 0 : -1, POLLIN, 0}, {stubborn ? -1 : game, POLLIN, 0}};
        if (::poll(watched, 2, 100) <= 0) continue;
        if (watched[0].revents != 0) {
            char buffer[256];
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) {
                if (!ignore_shutdown) return 0;
                input_open = false;
            } else {
                pending.append(buffer, static_cast<std::size_t>(got));
            }
            for (std::size_t end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                const std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                append_record("control-line", line);
                if (line == "shutdown\n" && !ignore_shutdown) {
                    if (!silent) write_status("stopping", port, mode);
                    return 0;
                }
            }
        }
        if ((watched[1].revents & POLLIN) != 0) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(game, datagram.data(), datagram.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            if (got >= 0)
                (void)::sendto(game, datagram.data(), static_cast<std::size_t>(got), 0,
                               reinterpret_cast<const sockaddr*>(&from), size);
        }
    }
}
