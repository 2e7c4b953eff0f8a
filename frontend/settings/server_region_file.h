#pragma once
// "server_region.txt" beside settings.toml: one word naming the region the
// server browser starts on. The player writes it by hand.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarrion::frontend {

namespace server_region_limits {
inline constexpr std::size_t max_file_bytes = 64;
}

// The server browser's regions, by region number.
inline constexpr std::array<std::string_view, 4> server_region_names = {"us_west", "us_east",
                                                                        "europe", "australia"};

// The region named by the text's first whitespace-separated word, compared
// exactly; nothing for no word or another word.
std::optional<std::uint8_t> server_region_from_text(std::string_view text);

// The region named at the start of the file, of which at most the first 64
// bytes are read; a missing or unreadable file names none.
std::optional<std::uint8_t> read_server_region(const std::filesystem::path& file);

}  // namespace quarrion::frontend
