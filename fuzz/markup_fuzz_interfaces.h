/*
 * Gives a markup context a renderer, a system and a font engine whose answers depend only on their
 * arguments and on one handle counter, so a run repeats exactly. Text sizes come from byte counts,
 * and rasterising text calls back into the renderer for its texture. The one check made here is on
 * geometry, whose indexes must lie inside the vertices they come with.
 */
#pragma once
// Interfaces of the markup layer that hand out handles and draw nothing, so
// the fuzzers run layout and rendering without a renderer or fonts.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/markup/markup_interfaces.h"

namespace quarrion::fuzzing {

class NullMarkupRender final : public ui::RenderInterface {
public:
    ui::GeometryHandle compile_geometry(std::span<const ui::MarkupVertex> vertices,
                                        std::span<const int> indexes) override {
        // The test for below zero comes before the cast, which would turn -1 into a huge value.
        // With 4 vertices, indexes 0 to 3 pass and 4 traps.
        for (const int i : indexes)
            if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) __builtin_trap();
        // Counting up before returning makes the first handle 1, not 0. Geometry and textures
        // share the counter, so no number serves as both.
        return ++next;
    }
    void render_geometry(ui::GeometryHandle, ui::Vector2f, ui::TextureHandle) override {}
    void release_geometry(ui::GeometryHandle) override {}
    ui::TextureHandle load_texture(ui::Vector2i& dimensions, const std::string&) override {
        dimensions = {8, 8};
        return ++next;
    }
    ui::TextureHandle generate_texture(std::span<const std::uint8_t>, ui::Vector2i) override {
        return ++next;
    }
    void release_texture(ui::TextureHandle) override {}
    void enable_scissor_region(bool) override {}
    void set_scissor_region(ui::ScissorRect) override {}
    void set_transform(const ui::Matrix4*) override {}

private:
    std::uintptr_t next = 0;
};

class NullMarkupSystem final : public ui::SystemInterface {
public:
    // Time stands still, so results never depend on how fast a run goes.
    double elapsed_time() override { return 0; }
    bool log_message(ui::LogType, std::string_view) override { return true; }
};

class FixedMarkupFont final : public ui::FontEngine {
public:
    ui::FontFaceHandle find_face(std::string_view, ui::FontStyle, int) override { return 1; }
    ui::FontMetrics metrics(ui::FontFaceHandle, float size) override {
        // The first two values add up to the third: size 10 gives 8, 2 and 10.
        return {size * 0.8F, size * 0.2F, size};
    }
    float measure(ui::FontFaceHandle, float size, std::string_view text) override {
        // Counts bytes, not characters: 4 bytes at size 10 measure 20, even if they encode a
        // single character.
        return static_cast<float>(text.size()) * size * 0.5F;
    }
    ui::TextTexture rasterise(ui::FontFaceHandle, float size, std::string_view text,
                              ui::RenderInterface& render) override {
        // The reported width is the byte count, so empty text gives a width of 0, while the
        // texture requested stays 1 by 1 with no pixels.
        return {render.generate_texture({}, {1, 1}), {static_cast<int>(text.size()), 1}, size};
    }
};

}  // namespace quarrion::fuzzing
