#pragma once
// One saved map project read for publishing: every file's bytes, digest,
// role and media type, and the sidecar's description, author and tags.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarrion::network {

struct EmberlineWorkshopFile {
    std::string filename;             // the name without folder, "<stem>.vxl"
    std::string content_type;         // sent with the upload
    std::string role;                 // "metadata", "map" or "preview"
    std::string sha256;               // 64 lower-case hex digits of bytes
    std::string modified_ticks;       // last-write time when read, file clock nanoseconds
    std::vector<std::uint8_t> bytes;  // the whole file; its size is bytes.size()
};

struct EmberlineWorkshopProject {
    std::vector<EmberlineWorkshopFile> files;  // sidecar, map, map text, preview when present
    std::string description;                   // never empty
    std::string author;
    std::vector<std::string> tags;
};

namespace workshop_project_limits {
inline constexpr std::size_t max_identifier_bytes = 180;
inline constexpr std::uintmax_t max_sidecar_bytes = 1ull << 20;
inline constexpr std::uintmax_t max_file_bytes = 64ull << 20;
inline constexpr std::size_t max_description_bytes = 16'000;
inline constexpr std::size_t max_author_bytes = 128;
inline constexpr std::size_t max_tags = 12;
inline constexpr std::size_t max_tag_bytes = 32;
}  // namespace workshop_project_limits

// Called between a file's status and its opening (tests change the file
// there); may be empty.
using WorkshopReadHook = std::function<void(const std::filesystem::path&)>;

// Reads the project whose sidecar is identifier ("<stem>.ugc") in folder.
// Throws std::runtime_error with a sentence for the player, or the file
// system's or JSON reader's own error; never returns a partial project.
// Only regular files directly inside the folder's canonical path are read,
// each through one descriptor checked against the status it was chosen by.
EmberlineWorkshopProject read_emberline_workshop_project(const std::filesystem::path& folder,
                                                         const std::string& identifier,
                                                         const WorkshopReadHook& hook = {});

}  // namespace quarrion::network
