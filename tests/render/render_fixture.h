/*
 * Helpers for renderer tests that need no real window: a configuration that only records draws,
 * generated images, and readers for the recorded frame. A test initialises a UiRenderer with the
 * config, draws within a frame and ends it, then goes through recorded() to draws_in() and
 * vertices_of(). The first two give access to the frame itself, while the vertices come back as a
 * copy.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "render/gpu/device.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render::testing {

// The name is spelled from quarrion down because a bare testing:: would find the enclosing
// quarrion::render::testing first.
inline std::filesystem::path shader_root() {
    return quarrion::testing::test_shader_root();
}

// A config for the recording device: a dummy window pointer, a temporary
// asset root and the project's shader folder.
inline UiRendererConfig recording_config(const std::filesystem::path& asset_root,
                                         UiExtent drawable = {1600, 900}) {
    UiRendererConfig config;
    // Static, because the config still holds the address after this function returns.
    static int window_token = 0;  // any non-null address stands in for a window
    config.native_window = &window_token;
    config.drawable_extent = drawable;
    config.asset_root = asset_root;
    config.shader_root = shader_root();
    config.record_only = true;
    config.clear_rgba = 0x112233ff;
    return config;
}

inline std::vector<std::uint8_t> solid_rgba(std::uint32_t width, std::uint32_t height,
                                            std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                            std::uint8_t a = 255) {
    // Widened first, so the byte count is not computed in 32 bits.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}

// Writes a PNG fixture below root and returns its path.
inline std::filesystem::path write_png(const std::filesystem::path& root,
                                       const std::filesystem::path& relative, std::uint32_t width,
                                       std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                       std::uint8_t b, std::uint8_t a = 255) {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    const auto png = gpu::encode_png_rgba8(solid_rgba(width, height, r, g, b, a), width, height);
    quarrion::testing::write_file(path, std::string(png.begin(), png.end()));
    return path;
}

// Call it only after initialize() and an ended frame: both pointers are followed without a check.
inline const gpu::Frame& recorded(UiRenderer& renderer) {
    return *renderer.device()->last_recorded_frame();
}

// The draws of one view in processing order.
inline std::vector<const gpu::DrawRecord*> draws_in(const gpu::Frame& frame, gpu::ViewId view) {
    // The pointers lead into frame.draws, so the frame must outlive them.
    std::vector<const gpu::DrawRecord*> out;
    for (const gpu::DrawRecord& d : frame.draws)
        if (d.view == view) out.push_back(&d);
    return out;
}

inline std::vector<UiVertex> vertices_of(const gpu::Frame& frame, const gpu::DrawRecord& draw) {
    const auto bytes = frame.vertex_bytes(draw);
    // The bytes are copied, not cast, so they need no UiVertex alignment; the division drops a
    // partial vertex at the end.
    std::vector<UiVertex> out(bytes.size() / sizeof(UiVertex));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(UiVertex));
    return out;
}

}  // namespace quarrion::render::testing
