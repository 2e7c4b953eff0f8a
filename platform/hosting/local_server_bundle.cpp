/*
 * Settles three questions before a server starts: which folder holds a complete bundle, which UDP
 * port a test bind accepts, and whether a custom map's files form a complete set. The three checks
 * do not call one another, and none remembers its answer, so each call looks at the disk or the
 * network stack again. The only shared state is the port probe setting, an atomic that the port
 * search reads once per call, so one search tests a single address throughout.
 */
#include "platform/hosting/local_server_bundle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>

#include "platform/hosting/local_server_launch_config.h"

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t stem_max_bytes = 512;
// Counts the ports 1 to 65535; 0 is left out because binding to it asks the system for any free
// port.
constexpr std::uint32_t port_count = 65'535;

std::atomic<LocalServerPortProbe> port_probe{LocalServerPortProbe::any_interface};

bool qualifies(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_regular_file(folder / "Quarrion", error) || error) return false;
    if (!fs::is_directory(folder / "_internal", error) || error) return false;
    return fs::is_directory(folder / "maps", error) && !error;
}

// The entries of a folder, links followed; a folder that may not be read
// is empty, any other listing error ends the listing quietly.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    return entries;
}

bool development_name(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return name.starts_with("release-dist") || name.starts_with("local-release");
}

// Refusing the dot matters to validate_custom_map_files: path::stem cuts only the last extension,
// so map.v2.vxl has the stem map.v2, which no accepted name equals. Tab is the one character below
// 0x20 let through.
bool plain_stem(std::string_view stem) {
    if (stem.empty() || stem.size() > stem_max_bytes) return false;
    return std::none_of(stem.begin(), stem.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != 0x09) || c == '.' || c == '/' || c == ':' || c == '\\';
    });
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::optional<fs::path> find_local_server_bundle(const fs::path& root) {
    // An empty root would make the paths below relative to the working directory.
    if (root.empty()) return std::nullopt;
    // A bundle at either fixed place wins outright; file times are compared only among development
    // builds.
    if (qualifies(root)) return root;
    if (qualifies(root / "server")) return root / "server";

    std::vector<fs::path> candidates = {root / "dist" / "Quarrion"};
    for (const fs::path& entry : entries_of(root)) {
        if (!development_name(entry)) continue;
        std::error_code error;
        if (!fs::is_directory(entry, error)) continue;
        for (const fs::path& inner : entries_of(entry))
            candidates.push_back(inner);
    }
    std::optional<fs::path> best;
    fs::file_time_type best_time{};
    for (const fs::path& candidate : candidates) {
        if (!qualifies(candidate)) continue;
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(candidate / "Quarrion", error);
        if (error) continue;
        // The strict comparison keeps the earlier candidate on a tie, so dist/Quarrion wins over
        // an equally new build.
        if (!best || time > best_time) {
            best = candidate;
            best_time = time;
        }
    }
    return best;
}

void set_local_server_port_probe(LocalServerPortProbe probe) {
    port_probe.store(probe);
}

std::uint16_t allocate_local_server_port(std::uint16_t preferred, std::string& error) {
    error.clear();
    if (preferred == 0) {
        error = "preferred local-server port must be between 1 and 65535";
        return 0;
    }
    const in_addr_t address = port_probe.load() == LocalServerPortProbe::loopback
                                  ? htonl(INADDR_LOOPBACK)
                                  : htonl(INADDR_ANY);
    for (std::uint32_t k = 0; k < port_count; ++k) {
        // The offset from 1 keeps port 0 out of the wrap-around: with preferred 65534, the
        // candidates run 65534, 65535, 1, 2 and so on.
        const auto candidate = static_cast<std::uint16_t>((preferred - 1U + k) % port_count + 1U);
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) continue;
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = address;
        bound.sin_port = htons(candidate);
        // Any bind failure moves the search on, including a refusal for lack of permission, as low
        // ports can give.
        const bool taken =
            ::bind(probe, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0;
        ::close(probe);
        if (!taken) return candidate;
    }
    error = "no local UDP port is available";
    return 0;
}

std::string validate_custom_map_files(std::string_view stem, const std::vector<fs::path>& files) {
    if (!plain_stem(stem)) return "the custom map name is not a plain file stem";
    if (files.size() < 3 || files.size() > 4)
        return "a custom map needs its .vxl, .txt and .ugc files (and optional .png)";
    std::set<std::string> seen;
    for (const fs::path& file : files) {
        std::error_code error;
        // symlink_status looks at the link itself while status follows it, so a link to a regular
        // file would pass the second test alone.
        const bool regular = safe_path(file) && !fs::is_symlink(fs::symlink_status(file, error)) &&
                             !error && fs::is_regular_file(fs::status(file, error)) && !error;
        if (!regular) return "custom map file is missing or not a regular file: " + utf8_text(file);
        const fs::path name = file.filename();
        if (utf8_text(name.stem()) != stem)
            return "custom map file does not belong to " + std::string(stem);
        const std::string extension = lower_ascii(name.extension().string());
        if (extension != ".vxl" && extension != ".txt" && extension != ".ugc" &&
            extension != ".png")
            return "unexpected custom map file type: " + utf8_text(name);
        if (!seen.insert(extension).second) return "duplicate custom map file type: " + extension;
    }
    // Three distinct types can still be .vxl, .txt and .png, which the count and duplicate checks
    // let through; this test finds the missing .ugc.
    if (!seen.contains(".vxl") || !seen.contains(".txt") || !seen.contains(".ugc"))
        return "a custom map needs its .vxl, .txt and .ugc files";
    return {};
}

}  // namespace quarrion::platform
