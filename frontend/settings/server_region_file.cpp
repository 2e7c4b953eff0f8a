/*
 * Turns a short text file into a region number, the index of its first word in
 * server_region_names.
 */
#include "frontend/settings/server_region_file.h"

#include <fstream>

namespace quarrion::frontend {

std::optional<std::uint8_t> server_region_from_text(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return std::nullopt;
    // When no blank follows the word, npos - start is still at least the length left, so substr
    // runs to the end of the text.
    const std::string_view word = text.substr(start, text.find_first_of(blanks, start) - start);
    for (std::size_t i = 0; i < server_region_names.size(); ++i)
        if (word == server_region_names[i]) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::uint8_t> read_server_region(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, server_region_limits::max_file_bytes> bytes{};
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return server_region_from_text(
        std::string_view(bytes.data(), static_cast<std::size_t>(in.gcount())));
}

}  // namespace quarrion::frontend
