/*
 * Takes one font engine through its whole use: empty, after refused loads, and with two real faces
 * loaded, whose handles then feed metrics, measuring and rasterising. The faces are copied into a
 * temporary root because loads name files relative to a root. A sink takes the renderer's place
 * and keeps the last pixels and size it was handed, so the raster can be checked byte by byte. The
 * steps build on each other and must stay in order.
 */
#include "frontend/ui_text/markup_font_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;

// Keeps what the engine hands to the layer's texture seam.
class TextureSink final : public ui::RenderInterface {
public:
    ui::GeometryHandle compile_geometry(std::span<const ui::MarkupVertex>,
                                        std::span<const int>) override {
        return 0;
    }
    void render_geometry(ui::GeometryHandle, ui::Vector2f, ui::TextureHandle) override {}
    void release_geometry(ui::GeometryHandle) override {}
    ui::TextureHandle load_texture(ui::Vector2i&, const std::string&) override { return 0; }
    // The span is only a view, so the bytes are copied for reading after the call. The 7 is
    // nonzero so that the test can tell this handle from the 0 that means no texture.
    ui::TextureHandle generate_texture(std::span<const std::uint8_t> data,
                                       ui::Vector2i size) override {
        pixels.assign(data.begin(), data.end());
        dimensions = size;
        return 7;
    }
    void release_texture(ui::TextureHandle) override {}
    void enable_scissor_region(bool) override {}
    void set_scissor_region(ui::ScissorRect) override {}
    void set_transform(const ui::Matrix4*) override {}

    std::vector<std::uint8_t> pixels;
    ui::Vector2i dimensions;
};

TEST(MarkupFontEngine, FamiliesFindTheirFacesAndTextRastersPremultiplied) {
    quarrion::testing::TempDir dir;
    fs::create_directories(dir / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts/sans.ttf");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", dir / "fonts/bold.ttf");
    MarkupFontEngine fonts;
    EXPECT_FALSE(fonts.ready());
    // With nothing loaded a lookup gives handle 0, the same value the last check passes to
    // rasterise.
    EXPECT_EQ(fonts.find_face("GameSans", ui::FontStyle::normal, 400), 0u);
    std::string error;
    // Neither refused load may leave a face behind: the count of 2 further down covers just the
    // two good loads.
    EXPECT_FALSE(fonts.load_face(dir.path(), "fonts/missing.ttf", "GameTitle",
                                 ui::FontStyle::normal, 0, false, error));
    EXPECT_NE(error.find("fonts/missing.ttf"), std::string::npos) << error;
    EXPECT_FALSE(fonts.load_face(dir.path(), "../outside.ttf", "GameTitle", ui::FontStyle::normal,
                                 0, false, error));
    ASSERT_TRUE(fonts.load_face(dir.path(), "fonts/sans.ttf", "GameSans", ui::FontStyle::normal,
                                400, true, error))
        << error;
    ASSERT_TRUE(fonts.load_face(dir.path(), "fonts/bold.ttf", "GameSans", ui::FontStyle::normal,
                                700, false, error))
        << error;
    EXPECT_EQ(fonts.face_count(), 2u);
    const ui::FontFaceHandle regular = fonts.find_face("GameSans", ui::FontStyle::normal, 400);
    const ui::FontFaceHandle bold = fonts.find_face("GameSans", ui::FontStyle::normal, 700);
    EXPECT_NE(regular, bold);
    // The bold face matches weight 700 but the regular one comes back, since it was loaded with
    // the flag set to true.
    EXPECT_EQ(fonts.find_face("NoSuchFamily", ui::FontStyle::normal, 700), regular)
        << "the fallback face";

    const ui::FontMetrics metrics = fonts.metrics(regular, 20);
    EXPECT_GT(metrics.ascent, 10);
    EXPECT_GT(metrics.descent, 0);
    EXPECT_GE(metrics.line_height, metrics.ascent + metrics.descent);
    const float one = fonts.measure(regular, 20, "W");
    EXPECT_GT(one, 0);
    EXPECT_GT(fonts.measure(regular, 20, "WWW"), 2 * one);
    EXPECT_GT(fonts.measure(regular, 40, "W"), one);
    EXPECT_EQ(fonts.measure(regular, 20, ""), 0);

    TextureSink sink;
    const ui::TextTexture text = fonts.rasterise(regular, 20, "Hi", sink);
    ASSERT_EQ(text.texture, 7u);
    EXPECT_EQ(text.dimensions.x, sink.dimensions.x);
    // The measured width is fractional and the texture's is whole, so one pixel of slack is
    // allowed.
    EXPECT_GE(static_cast<float>(text.dimensions.x), fonts.measure(regular, 20, "Hi") - 1);
    EXPECT_GT(text.baseline, 0);
    bool inked = false;
    for (std::size_t i = 0; i < sink.pixels.size(); i += 4) {
        // White glyphs, premultiplied: every channel is the coverage.
        EXPECT_EQ(sink.pixels[i], sink.pixels[i + 3]);
        EXPECT_EQ(sink.pixels[i + 1], sink.pixels[i + 3]);
        // Without one fully covered pixel an all-zero image would pass the channel checks too.
        inked = inked || sink.pixels[i + 3] == 255;
        // Stops at the first bad pixel, so a wrong format does not report a failure for each one.
        if (sink.pixels[i] != sink.pixels[i + 3]) break;
    }
    EXPECT_TRUE(inked);
    // The sink would answer 7, so the 0 shows that an unknown face yields no texture.
    EXPECT_EQ(fonts.rasterise(0, 20, "Hi", sink).texture, 0u);
}

}  // namespace
}  // namespace quarrion::frontend
