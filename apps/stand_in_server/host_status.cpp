/*
 * Tells the outside how the server fares, through stamped lines on standard error and a small JSON
 * status file. What identifies the session is fixed when the status object is built, so a write
 * takes only the new state word and replaces the whole document. A write that fails is logged
 * through the same line writer and handed back as false.
 */
#include "apps/stand_in_server/host_status.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace quarrion::stand_in {

void log_line(std::string_view sentence) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Joined into one string first, so that stamp, sentence and newline go out in a single fwrite.
    std::string line = std::string(stamp) + " " + std::string(sentence) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

HostStatusFile::HostStatusFile(std::filesystem::path path, std::string session, std::uint16_t port,
                               std::string mode)
    : path(std::move(path)), session(std::move(session)), port(port), mode(std::move(mode)) {}

bool HostStatusFile::write(std::string_view state) const {
    if (path.empty()) return true;
    const nlohmann::json document = {{"schema_version", 1},
                                     {"session", session},
                                     {"port", port},
                                     {"mode", mode},
                                     {"state", state}};
    const std::string text = document.dump();
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, since a full disk may show only when buffered bytes are written
        // out; the block then closes the file before the rename.
        out.flush();
        if (!out) {
            log_line("cannot write the host status file " + temporary.string());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        log_line("cannot publish the host status file " + path.string() + ": " + error.message());
        // The rename's message is logged by now, so its error variable can be reused.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace quarrion::stand_in
