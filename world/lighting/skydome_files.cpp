/*
 * Reads the two kinds of skydome file, a JSON-like text definition and a binary mesh container,
 * and offers the name lookups that go with them. Each path-based parser loads the file whole
 * through read_file and passes the bytes to a parser that works on memory alone. The text side
 * moves a shared cursor forward through small readers and tolerates loose punctuation; the binary
 * side gives up on the whole container at the first bad value. Failure comes back as an empty
 * optional or an empty path.
 */
#include "world/lighting/skydome_files.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/ascii_case.h"
#include "core/asset_reads.h"
#include "world/lighting/data_file_name.h"

namespace quarrion::world {
namespace {

// The cast matters: std::isspace is undefined for negative values, which bytes above 127 become
// where char is signed.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void skip_space(std::string_view text, std::size_t& cursor) {
    while (cursor < text.size() && is_space(text[cursor]))
        ++cursor;
}

// Skips white space, then the byte c when it is next.
bool skip_char(std::string_view text, std::size_t& cursor, char c) {
    skip_space(text, cursor);
    if (cursor < text.size() && text[cursor] == c) {
        ++cursor;
        return true;
    }
    return false;
}

// Reads `name: [a, b, c]` objects; any irregularity ends the object quietly.
std::vector<LayerTriple> read_triple_object(std::string_view text, std::string_view key) {
    // Entries completed before an irregularity are kept, so a damaged object yields its leading
    // part.
    std::vector<LayerTriple> out;
    const auto start = find_key(text, key);
    if (!start) return out;
    std::size_t cursor = *start;
    if (!skip_char(text, cursor, '{')) return out;
    while (cursor < text.size()) {
        if (skip_char(text, cursor, '}')) break;
        auto name = read_json_string(text, cursor);
        if (!name || !skip_char(text, cursor, ':') || !skip_char(text, cursor, '[')) break;
        std::array<float, 3> values{};
        bool complete = true;
        for (float& value : values) {
            const auto number = read_json_number(text, cursor);
            if (!number) {
                complete = false;
                break;
            }
            value = *number;
            // Commas are optional, here and after each entry: "[1 2 3]" reads like "[1, 2, 3]".
            skip_char(text, cursor, ',');
        }
        // A triple with fewer than three numbers is dropped whole, and reading of the object stops
        // there.
        if (!complete) break;
        skip_char(text, cursor, ']');
        skip_char(text, cursor, ',');
        out.emplace_back(std::move(*name), values);
    }
    return out;
}

std::vector<std::pair<std::string, float>> read_scale_object(std::string_view text) {
    std::vector<std::pair<std::string, float>> out;
    const auto start = find_key(text, "scale");
    if (!start) return out;
    std::size_t cursor = *start;
    if (!skip_char(text, cursor, '{')) return out;
    while (cursor < text.size()) {
        if (skip_char(text, cursor, '}')) break;
        auto name = read_json_string(text, cursor);
        if (!name || !skip_char(text, cursor, ':')) break;
        const auto number = read_json_number(text, cursor);
        if (!number) break;
        out.emplace_back(std::move(*name), *number);
        skip_char(text, cursor, ',');
    }
    return out;
}

// Little-endian words over the container bytes; every read checks the rest.
struct SkydomeReader {
    std::span<const std::uint8_t> bytes;
    // Never passes bytes.size(), because each advance is checked against left() first; otherwise
    // the subtraction in left() would wrap to a huge count.
    std::size_t offset = 0;

    std::size_t left() const { return bytes.size() - offset; }
    std::optional<std::uint32_t> u32() {
        if (left() < 4) return std::nullopt;
        const std::uint8_t* p = bytes.data() + offset;
        offset += 4;
        // The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    }
    // A length word followed by that many bytes, with no terminator. An empty name counts as a
    // failure. The length word is already consumed when the name is refused, so a caller cannot
    // retry from the same place.
    std::optional<std::string> name() {
        const auto length = u32();
        if (!length || *length == 0 || *length > skydome_limits::max_name_bytes || *length > left())
            return std::nullopt;
        std::string out(reinterpret_cast<const char*>(bytes.data() + offset), *length);
        offset += *length;
        return out;
    }
};

}  // namespace

bool is_safe_skydome_file_name(std::string_view name, std::string_view extension,
                               std::size_t max_bytes) {
    // The length test has to precede substr, since the subtraction would wrap for a name shorter
    // than the extension.
    return name.size() <= max_bytes && name.size() >= extension.size() &&
           name.substr(name.size() - extension.size()) == extension &&
           is_safe_data_file_name(name, extension);
}

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Recorded before the checks below, so a missing file is noted as well, with false.
    core::record_asset_read(path, !ec);
    // The size limit is applied before the buffer is allocated. An empty file is treated like an
    // unreadable one.
    if (ec || size == 0 || size > skydome_limits::max_file_bytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Fewer bytes than announced, for instance because the file shrank in between, is a failure
    // and not a partial result.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

// Takes the first quoted occurrence anywhere in the text, at any nesting depth, and returns the
// position after the next colon. In {"scale": 2} the key starts at 1, the colon is at 8 and the
// result is 9.
std::optional<std::size_t> find_key(std::string_view text, std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted.append(1, '"').append(key).append(1, '"');
    const std::size_t at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t colon = text.find(':', at + quoted.size());
    if (colon == std::string_view::npos) return std::nullopt;
    return colon + 1;
}

// Backslash escapes are not interpreted: the next quote ends the string. On failure the cursor may
// still have moved past white space.
std::optional<std::string> read_json_string(std::string_view text, std::size_t& cursor) {
    skip_space(text, cursor);
    if (cursor + 1 >= text.size() || text[cursor] != '"') return std::nullopt;
    const std::size_t close = text.find('"', cursor + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string out(text.substr(cursor + 1, close - cursor - 1));
    cursor = close + 1;
    return out;
}

std::optional<float> read_json_number(std::string_view text, std::size_t& cursor) {
    skip_space(text, cursor);
    const std::size_t begin = cursor;
    // strchr also finds the terminating zero of its list, so a zero byte in the text would count
    // as a number character without the second test.
    while (cursor < text.size() && std::strchr("+-.0123456789Ee", text[cursor]) != nullptr &&
           text[cursor] != '\0')
        ++cursor;
    if (cursor == begin) return std::nullopt;
    // strtof needs a terminated string, which a view does not promise.
    const std::string run(text.substr(begin, cursor - begin));
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(run.c_str(), &end);
    // Only the start of the run has to be a number: "1-2" gives 1, with the cursor after the whole
    // run.
    if (end == run.c_str() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Only a non-empty render_list is required; missing rotation, translation or scale objects leave
// their lists empty.
std::optional<DomeDefinition> parse_dome_definition_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    DomeDefinition out;
    const auto start = find_key(text, "render_list");
    if (!start) return std::nullopt;
    std::size_t cursor = *start;
    if (!skip_char(text, cursor, '[') || cursor >= text.size()) return std::nullopt;
    while (cursor < text.size()) {
        if (skip_char(text, cursor, ']')) break;
        auto name = read_json_string(text, cursor);
        // Layers read so far are kept when the list breaks off.
        if (!name) break;
        out.render_list.push_back(std::move(*name));
        if (out.render_list.size() > skydome_limits::max_layers) return std::nullopt;
        skip_char(text, cursor, ',');
    }
    if (out.render_list.empty()) return std::nullopt;
    out.rotation = read_triple_object(text, "rotation");
    out.translation = read_triple_object(text, "translation");
    out.scale = read_scale_object(text);
    return out;
}

std::optional<DomeDefinition> parse_dome_definition(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return parse_dome_definition_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::vector<ZhqMesh>> parse_zhq_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return std::nullopt;
    SkydomeReader reader{bytes};
    reader.u32();  // header word, not read
    // Dereferenced without a test because the size check above guarantees both header words.
    const std::uint32_t count = *reader.u32();
    if (count == 0 || count > skydome_limits::max_meshes) return std::nullopt;
    std::vector<ZhqMesh> meshes;
    meshes.reserve(count);
    for (std::uint32_t m = 0; m < count; ++m) {
        ZhqMesh mesh;
        auto name = reader.name();
        if (!name) return std::nullopt;
        mesh.name = std::move(*name);
        const auto vertices = reader.u32();
        // Each vertex takes 36 bytes, so 2 vertices need 72. The product is formed in 64 bits so
        // it cannot wrap, and this is the only bounds check for the copy loop below.
        if (!vertices || *vertices == 0 || *vertices > skydome_limits::max_vertices ||
            std::uint64_t{*vertices} * 36 > reader.left())
            return std::nullopt;
        mesh.vertices.resize(*vertices);
        for (auto& vertex : mesh.vertices) {
            for (float& value : vertex) {
                // Copied bytewise because names of arbitrary length come before the vertices, so
                // the floats need not be aligned.
                std::memcpy(&value, bytes.data() + reader.offset, 4);
                reader.offset += 4;
                if (!std::isfinite(value)) return std::nullopt;
            }
        }
        auto texture = reader.name();
        if (!texture) return std::nullopt;
        mesh.texture_name = std::move(*texture);
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

std::optional<std::vector<ZhqMesh>> parse_zhq(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return parse_zhq_bytes(*bytes);
}

// The exact spelling wins and avoids listing the folder. Otherwise the first entry that is equal
// in ASCII lower case is returned, and with several such entries the listing order decides. An
// empty path means no match.
std::filesystem::path resolve_case_insensitive(const std::filesystem::path& folder,
                                               std::string_view name) {
    std::error_code ec;
    const std::filesystem::path exact = folder / std::string(name);
    if (std::filesystem::is_regular_file(exact, ec) && !ec) return exact;
    const std::string wanted = core::ascii_lowered(name);
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        if (core::ascii_lowered(it->path().filename().string()) == wanted) return it->path();
    }
    if (ec) return {};
    return {};
}

// With duplicate names the first entry wins.
std::array<float, 3> lookup(const std::vector<LayerTriple>& entries, std::string_view name,
                            std::array<float, 3> fallback) {
    for (const auto& [entry, values] : entries)
        if (entry == name) return values;
    return fallback;
}

// A layer without an entry gets 1, which leaves a size unchanged when multiplied.
float lookup_scale(const std::vector<std::pair<std::string, float>>& entries,
                   std::string_view name) {
    for (const auto& [entry, value] : entries)
        if (entry == name) return value;
    return 1.0f;
}

}  // namespace quarrion::world
