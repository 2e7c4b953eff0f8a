#pragma once
// What the Workshop sync keeps in the maps folder, with no Steam in sight: the
// map container an item travels in, size-limited reads and atomic writes of
// its files, the index of installed items, and installing and removing one
// item's files. Every function is reentrant and keeps no state; the sync
// worker is the one writer of a maps folder at a time. Failures are
// lower-case phrases without a final period that name the item or the path.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarrion::platform {

namespace workshop_limits {
inline constexpr std::uint64_t max_index_bytes = 1'048'576;
inline constexpr std::uint64_t max_item_bytes = 67'108'864;  // a map file or a preview
inline constexpr std::size_t max_sidecar_bytes = 1'048'576;
inline constexpr std::size_t max_index_entries = 4'096;
inline constexpr std::size_t max_entry_files = 8;
inline constexpr std::size_t max_safe_name_bytes = 200;
}  // namespace workshop_limits

inline constexpr const char* workshop_index_file_name = ".quarrion_workshop_index";

// ---- the map container -------------------------------------------------------

struct WorkshopMapContainer {
    std::vector<std::uint8_t> vxl;
    std::vector<std::uint8_t> ugc;
};

// The canonical container: a "VXL" chunk, then a "UGC" chunk. Each payload
// must be below 4 GiB.
std::vector<std::uint8_t> build_zhq_container(std::span<const std::uint8_t> vxl,
                                              std::span<const std::uint8_t> ugc);

// Reads the first chunk of each kind (either order; a repeated kind replaces
// the earlier one) and ignores whatever follows once both are found.
std::optional<WorkshopMapContainer> parse_zhq_container(std::span<const std::uint8_t> bytes,
                                                        std::string& error);

// ---- file reads and atomic writes ----------------------------------------------

// The whole regular file (links followed) when it is at most limit bytes.
std::optional<std::vector<std::uint8_t>> read_workshop_file(const std::filesystem::path& path,
                                                            std::uint64_t limit,
                                                            std::string& error);

// The temporary sibling a write goes through: "." + file name + ".partial".
std::filesystem::path workshop_partial_path(const std::filesystem::path& target);

// The first half of an atomic write: the complete bytes in the target's
// temporary, synced to the device. A leftover temporary is dropped first and
// the new one is created exclusively, never through a link. On failure no
// temporary remains.
bool stage_workshop_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string& error);

// The second half: the staged temporary takes the target's place in one
// rename. On failure the temporary is removed and the target is untouched.
bool commit_workshop_file(const std::filesystem::path& target, std::string& error);

// Removes a staged temporary that will not be committed.
void discard_workshop_file(const std::filesystem::path& target);

// Stage and commit: the target holds its old content or exactly these bytes.
// Missing folders are not created.
bool write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           std::string& error);

// ---- the index and installed maps ------------------------------------------------

struct WorkshopIndexEntry {
    std::uint32_t time_updated = 0;  // the item's update time when its files were written
    std::vector<std::string> files;  // names in the maps folder, in the order written

    bool operator==(const WorkshopIndexEntry&) const = default;
};

struct WorkshopIndex {
    std::map<std::uint64_t, WorkshopIndexEntry> entries;  // by published file id, never 0
};

// "Subscribed_" + the id in decimal, and back (nothing for any other text).
std::string workshop_subscribed_stem(std::uint64_t id);
std::optional<std::uint64_t> parse_workshop_subscribed_stem(const std::string& stem);

// Whether the name may be created, read from the index or deleted in the maps
// folder: one plain element of 1 to 200 bytes, no control or reserved
// characters, no "..", no device name, no leading blank, no trailing blank or
// dot.
bool workshop_safe_file_name(const std::string& name);

std::string serialize_workshop_index(const WorkshopIndex& index);
// Never fails: unusable text gives fewer entries or none.
WorkshopIndex parse_workshop_index(const std::string& text);
bool save_workshop_index(const std::filesystem::path& file, const WorkshopIndex& index,
                         std::string& error);
// An empty index when the file is missing, too large or unreadable.
WorkshopIndex load_workshop_index(const std::filesystem::path& file);

// True when the entry lists files and each is a regular file (links followed).
bool workshop_entry_files_present(const std::filesystem::path& maps_root,
                                  const WorkshopIndexEntry& entry);

// Unpacks the item's container into stem.vxl, stem.png (only for a preview
// with the PNG signature), stem.txt and stem.ugc. Every file is staged before
// any is renamed into place, so a failed staging leaves the item's old files
// as they were; a stem.png the new item lacks is removed last.
std::optional<WorkshopIndexEntry> install_workshop_map(const std::filesystem::path& maps_root,
                                                       std::uint64_t id, std::uint32_t time_updated,
                                                       std::span<const std::uint8_t> item,
                                                       std::span<const std::uint8_t> preview,
                                                       std::string& error);

// Deletes the entry's files that carry the item's own stem and a map
// extension (the ".ugc" first); links and foreign names stay. Returns how
// many went.
std::uint64_t remove_workshop_map(const std::filesystem::path& maps_root, std::uint64_t id,
                                  const WorkshopIndexEntry& entry);

}  // namespace quarrion::platform
