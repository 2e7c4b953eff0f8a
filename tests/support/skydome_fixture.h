#pragma once
// Writers of the skydome files the tests need, built from the formats alone:
// retail mesh containers, uncompressed TGA gradients and definition texts.
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quarrion::testing {

struct ZhqFixtureMesh {
    std::string name = "mesh";
    std::vector<std::array<float, 9>> vertices;  // x, y, z, r, g, b, a, u, v
    std::string texture = "sky.tga";
};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

inline std::vector<std::uint8_t> zhq_bytes(const std::vector<ZhqFixtureMesh>& meshes,
                                           std::uint32_t header = 0) {
    std::vector<std::uint8_t> out;
    put_u32(out, header);
    put_u32(out, static_cast<std::uint32_t>(meshes.size()));
    for (const ZhqFixtureMesh& mesh : meshes) {
        put_text(out, mesh.name);
        put_u32(out, static_cast<std::uint32_t>(mesh.vertices.size()));
        for (const auto& vertex : mesh.vertices) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(vertex.data());
            out.insert(out.end(), p, p + 36);
        }
        put_text(out, mesh.texture);
    }
    return out;
}

// A white triangle of vertex colour (r, g, b).
inline ZhqFixtureMesh triangle_mesh(std::string texture, float r = 1, float g = 1, float b = 1) {
    ZhqFixtureMesh mesh;
    mesh.texture = std::move(texture);
    mesh.vertices = {{{0, 0, 10, r, g, b, 1, 0, 0}},
                     {{10, 0, 10, r, g, b, 1, 1, 0}},
                     {{0, 10, 10, r, g, b, 1, 0, 1}}};
    return mesh;
}

// An uncompressed true-colour TGA; rows() gives the picture top row first as
// (r, g, b) per pixel. Stored bottom-up unless top_down is set.
inline std::vector<std::uint8_t> tga_bytes(
    std::uint32_t width, const std::vector<std::vector<std::array<std::uint8_t, 3>>>& rows,
    bool top_down = false, std::uint8_t bits = 24) {
    const auto height = static_cast<std::uint32_t>(rows.size());
    std::vector<std::uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = static_cast<std::uint8_t>(width);
    out[13] = static_cast<std::uint8_t>(width >> 8);
    out[14] = static_cast<std::uint8_t>(height);
    out[15] = static_cast<std::uint8_t>(height >> 8);
    out[16] = bits;
    out[17] = top_down ? 0x20 : 0x00;
    for (std::uint32_t i = 0; i < height; ++i) {
        const auto& row = rows[top_down ? i : height - 1 - i];
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto& p = row[x % row.size()];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            if (bits == 32) out.push_back(255);
        }
    }
    return out;
}

inline std::vector<std::uint8_t> solid_tga(std::uint32_t width, std::uint32_t height,
                                           std::array<std::uint8_t, 3> rgb) {
    return tga_bytes(width, std::vector<std::vector<std::array<std::uint8_t, 3>>>(height, {rgb}));
}

// mesh/<stem>/<stem>.txt with the given JSON text, one container per layer in
// the same folder, and the gradient in tga/.
inline void write_skydome(
    const TempDir& root, std::string_view stem, std::string_view definition,
    const std::vector<std::pair<std::string, std::vector<ZhqFixtureMesh>>>& layers,
    std::string_view gradient_name, const std::vector<std::uint8_t>& gradient) {
    const std::filesystem::path folder = std::filesystem::path("mesh") / std::string(stem);
    root.write(folder / (std::string(stem) + ".txt"), definition);
    for (const auto& [layer, meshes] : layers)
        root.write(folder / (layer + ".zhq"), zhq_bytes(meshes));
    if (!gradient_name.empty())
        root.write(std::filesystem::path("tga") / std::string(gradient_name), gradient);
}

}  // namespace quarrion::testing
