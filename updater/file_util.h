#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// File utilities shared by the asset library, the update engine and the
// installer. They hold no state and may be called from any thread or process
// at once, several writers of one target included.
//
// Every operation that can fail takes the caller's error text by reference:
// on failure it is replaced with one complete message, on success it is left
// as it was. Nothing here throws for a file-system failure.

// The path's bytes as text, unchanged and unvalidated.
std::string path_to_utf8(const std::filesystem::path& path);

// The path's elements joined by single '/': "a//b" gives "a/b", "/" gives
// "/", "a/b/" keeps its trailing separator, an empty path gives "".
std::string generic_utf8(const std::filesystem::path& path);

// The text's bytes as a path, unchanged and unvalidated.
std::filesystem::path path_from_utf8(std::string_view text);

// Whether the path names a folder, or a regular file, links followed; false
// also when its status cannot be read.
bool is_folder(const std::filesystem::path& path);
bool is_regular_file_at(const std::filesystem::path& path);

// The whole file as raw bytes; no value (and "cannot open"/"cannot read"
// in error) when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& file, std::string& error);
std::optional<std::vector<std::uint8_t>> read_binary_file(const std::filesystem::path& file,
                                                          std::string& error);

struct AtomicWriteOptions {
    // A new target gets 0600 and an existing one is narrowed to it: for
    // private files such as identity state. Otherwise a new target gets the
    // process default (0666 less the creation mask) and an existing target
    // keeps its permission bits.
    bool owner_only = false;
};

// Replaces the target in one step through a sibling of its own,
// "<target>.quarrion-tmp-" and six unique characters, created owner-only and
// removed on every failure: the target holds its old content or one writer's
// complete new content at every moment. The data and the folder entry are
// synced before returning true.
bool write_file_atomic(const std::filesystem::path& target, std::string_view content,
                       std::string& error);
bool write_file_atomic(const std::filesystem::path& target, std::string_view content,
                       std::string& error, const AtomicWriteOptions& options);

// Copies the file into the backup folder as stem-tag.ext, or stem-tag-N.ext
// (N from 1 to 999) when that is taken; returns the new copy's full path.
std::optional<std::filesystem::path> backup_file(const std::filesystem::path& file,
                                                 const std::filesystem::path& backup_folder,
                                                 std::string_view tag, std::string& error);

}  // namespace quarrion::updater
