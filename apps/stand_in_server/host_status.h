#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrion::stand_in {

// One time-stamped line on standard error ("2026-01-02T03:04:05Z " first).
void log_line(std::string_view sentence);

// "host-status.json" for the client that started the server: the state word
// with the session, port and mode it checks. Written to a temporary file and
// renamed over the old one, so a reader never sees half a file. Without a
// path it does nothing.
class HostStatusFile {
public:
    HostStatusFile(std::filesystem::path path, std::string session, std::uint16_t port,
                   std::string mode);
    // "starting", "ready", "stopping", "stopped" or "failed"; false (with a
    // logged sentence) when the file could not be written.
    bool write(std::string_view state) const;

private:
    std::filesystem::path path;
    std::string session;
    std::uint16_t port;
    std::string mode;
};

}  // namespace quarrion::stand_in
