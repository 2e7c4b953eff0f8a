/*
 * Turns the bytes of a .zhq file into a list of meshes, all or nothing. read_zhq_meshes loads the
 * file, then read_zhq_mesh_bytes walks it front to back with one BinaryCursor: a header word, the
 * mesh count, then for each mesh a length-prefixed name, the counted vertices and a
 * length-prefixed texture name. Lengths are compared with the bytes left before they are used, so
 * the offset cannot pass the end. A defect fills error and yields nullopt, dropping the meshes
 * already read.
 */
#include "render/world/zhq_meshes.h"

#include <cmath>
#include <cstring>

#include "core/asset_reads.h"
#include "render/decoded_ui_texture.h"
#include "world/lighting/skydome_files.h"

namespace quarrion::render {
namespace {

// Covers the header word and the mesh count (8 bytes), which is why the count can be dereferenced
// without a test.
constexpr std::size_t min_file_bytes = 12;
constexpr std::uint32_t max_meshes = 64;
constexpr std::uint32_t max_vertices = 999'999;
// Nine 4-byte floats. It is the memcpy length, so it must equal the size of one element of
// vertices.
constexpr std::size_t vertex_bytes = 36;

std::optional<std::vector<ParsedSkydomeMesh>> fail(std::string& error, std::string text) {
    error = std::move(text);
    return std::nullopt;
}

}  // namespace

// The offset stays put when fewer than 4 bytes are left. Bytes are widened before the shift so the
// top one cannot land in a sign bit; 02 01 00 00 reads as 258.
std::optional<std::uint32_t> BinaryCursor::u32() {
    if (left() < 4) return std::nullopt;
    const std::uint8_t* p = data + offset;
    offset += 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::optional<std::vector<ParsedSkydomeMesh>> read_zhq_mesh_bytes(
    std::span<const std::uint8_t> bytes, const std::string& path_text, std::string& error) {
    if (bytes.size() < min_file_bytes)
        return fail(error, "missing or truncated retail .zhq mesh: " + path_text);
    BinaryCursor cursor{bytes.data(), bytes.size()};
    cursor.u32();  // header word: any value
    const std::uint32_t count = *cursor.u32();
    if (count == 0 || count > max_meshes)
        return fail(error, "invalid retail .zhq mesh count: " + path_text);
    const std::string bad_stream = "invalid retail .zhq vertex stream: " + path_text;
    std::vector<ParsedSkydomeMesh> meshes;
    meshes.reserve(count);
    for (std::uint32_t m = 0; m < count; ++m) {
        ParsedSkydomeMesh mesh;
        const auto name_length = cursor.u32();
        if (!name_length) return fail(error, "truncated retail .zhq mesh name");
        // A bad name is not reported here: the cursor stays before it, and the test after the next
        // read fails with the vertex stream message.
        const bool name_ok = *name_length != 0 && *name_length <= max_skydome_name_bytes &&
                             *name_length <= cursor.left();
        if (name_ok) {
            mesh.name.assign(reinterpret_cast<const char*>(cursor.data + cursor.offset),
                             *name_length);
            cursor.offset += *name_length;
        }
        const auto vertex_count = cursor.u32();
        // Runs before resize, so a short file with a huge count cannot cause a large allocation.
        // Three vertices need 108 bytes left.
        if (!name_ok || !vertex_count || *vertex_count == 0 || *vertex_count > max_vertices ||
            std::uint64_t{*vertex_count} * vertex_bytes > cursor.left())
            return fail(error, bad_stream);
        mesh.vertices.resize(*vertex_count);
        for (auto& vertex : mesh.vertices) {
            // Copied rather than cast because the data may be unaligned: after a 5-byte name the
            // first mesh's vertices start at offset 21.
            std::memcpy(vertex.data(), cursor.data + cursor.offset, vertex_bytes);
            cursor.offset += vertex_bytes;
            for (const float value : vertex)
                if (!std::isfinite(value))
                    return fail(error, "non-finite or truncated retail .zhq vertex");
        }
        const auto texture_length = cursor.u32();
        if (!texture_length) return fail(error, "truncated retail .zhq texture name");
        if (*texture_length == 0 || *texture_length > max_skydome_name_bytes ||
            *texture_length > cursor.left())
            return fail(error, "unsafe retail .zhq texture name");
        mesh.texture_name.assign(reinterpret_cast<const char*>(cursor.data + cursor.offset),
                                 *texture_length);
        cursor.offset += *texture_length;
        if (!world::is_safe_skydome_file_name(mesh.texture_name, ".tga", max_skydome_name_bytes))
            return fail(error, "unsafe retail .zhq texture name");
        meshes.push_back(std::move(mesh));
    }
    if (cursor.left() != 0) return fail(error, "retail .zhq mesh has trailing bytes: " + path_text);
    return meshes;
}

std::optional<std::vector<ParsedSkydomeMesh>> read_zhq_meshes(const std::filesystem::path& path,
                                                              std::string& error) {
    const auto bytes = read_binary(path);
    // Recorded before the early return so that failed reads are reported too.
    core::record_asset_read(path, bytes.has_value());
    if (!bytes) return fail(error, "missing or truncated retail .zhq mesh: " + path.string());
    return read_zhq_mesh_bytes(*bytes, path.string(), error);
}

}  // namespace quarrion::render
