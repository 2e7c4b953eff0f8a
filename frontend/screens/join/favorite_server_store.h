#pragma once
// The player's favourite servers in "server_favorites.txt" beside the
// settings: one server identifier a line, "#" starting a comment line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace quarrion::frontend {

using FavoriteServerSet = std::set<std::string, std::less<>>;

enum class FavoriteChange : std::uint8_t {
    saved,      // the set changed and the file holds it
    unchanged,  // already as asked: nothing written
    invalid,    // not an identifier the file keeps
    full,       // adding would pass what load() takes back
    not_saved,  // the save failed
};

class FavoriteServerStore {
public:
    // The file is read and written whole; past these bounds it is not ours.
    static constexpr std::size_t max_file_bytes = 256 * 1024;
    static constexpr std::size_t max_entries = 512;

    explicit FavoriteServerStore(std::filesystem::path file) : file(std::move(file)) {}

    // The identifiers of the file, skipping comments, blank and invalid
    // lines; a missing, unreadable or oversized file gives an empty set and
    // its reason in last_error().
    FavoriteServerSet load();
    // Writes the set atomically; false with last_error() when it fails.
    bool save(const FavoriteServerSet& favorites);
    // Adds or removes one identifier and saves the whole set. Unless the
    // answer is saved, the set is left as it was, so memory never holds a
    // favourite the file lost or will lose; last_error() says why.
    FavoriteChange change(FavoriteServerSet& favorites, std::string_view identifier,
                          bool favourite);

    // "zhq://" (any case), a host of ASCII letters, digits, hyphens and dots,
    // ":" and a port of 1 to 65535; 7 to 320 bytes in all.
    static bool valid_identifier(std::string_view text);

    const std::filesystem::path& path() const { return file; }
    const std::string& last_error() const { return error; }

private:
    std::filesystem::path file;
    std::string error;
};

}  // namespace quarrion::frontend
