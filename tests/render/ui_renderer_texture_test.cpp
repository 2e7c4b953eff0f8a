/*
 * Exercises the texture side of the UI renderer on a recording device: creating textures from
 * pixels, loading PNG assets, sharing, releasing and refusing them. A temporary asset root is
 * filled before the renderer starts, and results are judged by handles, error texts and the
 * device's count of live textures. Two later tests decode PNGs without a renderer, one from memory
 * and one from files, and another checks how an asset path is mapped to a quality tier. Releases
 * take effect on the device through frames, so the counting tests run an empty frame before they
 * look.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "render/decoded_ui_texture.h"
#include "render/gpu/device.h"
#include "render/texture_quality.h"
#include "render/ui_renderer.h"
#include "render_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render {
namespace {

using testing::recording_config;
using testing::write_png;

// A 1 x 1 PNG whose header claims width x height: only a decoder that checks
// the header before the pixels refuses it for its size.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    // A PNG starts with an 8-byte signature, then a 4-byte length and the 4-byte type of the
    // header chunk, so the width sits at offset 16 and the height at offset 20.
    auto png = gpu::encode_png_rgba8(testing::solid_rgba(1, 1, 0, 0, 0), 1, 1);
    // Both fields are big-endian, so the top byte goes first: 16385 is 0x4001 and is written as 00
    // 00 40 01.
    for (std::size_t i = 0; i < 4; ++i) {
        png.at(16 + i) = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png.at(20 + i) = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return std::string(png.begin(), png.end());
}

class UiTextures : public ::testing::Test {
protected:
    // Tiered files exist under png/med alone, so a load that names another tier succeeds only when
    // the path is mapped to medium. A fatal failure here keeps the test body from running.
    void SetUp() override {
        write_png(dir.path(), "png/med/a.png", 4, 2, 10, 20, 30);
        write_png(dir.path(), "png/med/B.PNG", 1, 1, 1, 1, 1);
        dir.write("png/med/broken.png", std::string("not a png"));
        dir.write("png/med/image.jpg", std::string("x"));
        // One more than the device's limit of 16384, in the width; tall.png goes over the limit in
        // the height instead.
        dir.write("png/med/wide.png", png_claiming(16385, 1));
        dir.write("png/med/tall.png", png_claiming(1, 1'000'000));
        ASSERT_TRUE(renderer.initialize(recording_config(dir.path())));
    }
    // The count is for the whole device, so tests compare it with a value taken beforehand and not
    // with a fixed number.
    std::uint32_t live_textures() { return renderer.device()->resource_counts().textures; }

    quarrion::testing::TempDir dir;
    UiRenderer renderer;
};

TEST_F(UiTextures, RuntimeTextureSizeChecks) {
    const std::vector<std::uint8_t> four(4, 7), three(3, 7), five(5, 7);
    EXPECT_TRUE(renderer.create_texture_rgba8(four, {1, 1}, TextureFilter::nearest));
    struct Case {
        // A span does not own its bytes, so the vectors above have to outlive the table.
        std::span<const std::uint8_t> pixels;
        UiExtent extent;
        std::string message;
    };
    // The last two cases break both rules, since four bytes match neither 0 * 1 * 4 nor 70000 * 1
    // * 4. Their message shows that the extent is checked before the byte count.
    const Case cases[] = {
        {three, {1, 1}, "RGBA8 pixels must contain exactly width * height * 4 bytes"},
        {five, {1, 1}, "RGBA8 pixels must contain exactly width * height * 4 bytes"},
        {four, {0, 1}, "RGBA8 texture extent exceeds the graphics backend's texture limit"},
        {four, {70000, 1}, "RGBA8 texture extent exceeds the graphics backend's texture limit"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(renderer.create_texture_rgba8(c.pixels, c.extent, TextureFilter::linear));
        EXPECT_EQ(renderer.last_error(), c.message);
    }
}

TEST_F(UiTextures, GenerationsMakeReleasedHandlesStale) {
    const std::vector<std::uint8_t> pixels(4, 0);
    const auto first = renderer.create_texture_rgba8(pixels, {1, 1}, TextureFilter::linear).value();
    EXPECT_EQ(first.texture.generation, 1U);
    EXPECT_TRUE(renderer.release_texture(first.texture));
    // The first release made the handle stale, so releasing it again is an error and cannot free
    // whatever takes the slot next.
    EXPECT_FALSE(renderer.release_texture(first.texture));
    EXPECT_EQ(renderer.last_error(), "cannot release a stale texture handle");
    const auto second =
        renderer.create_texture_rgba8(pixels, {1, 1}, TextureFilter::linear).value();
    EXPECT_EQ(second.texture.index, first.texture.index);  // last freed, first reused
    // The reused slot keeps its index and raises its generation, which is how the old handle is
    // told apart from the new one.
    EXPECT_EQ(second.texture.generation, 2U);
    EXPECT_FALSE(renderer.update_texture_rgba8(first.texture, pixels));
    EXPECT_EQ(renderer.last_error(), "cannot update a stale texture handle");
    EXPECT_TRUE(renderer.update_texture_rgba8(second.texture, pixels));
    // Eight bytes would fill two pixels, but the texture has one.
    const std::vector<std::uint8_t> wrong(8, 0);
    EXPECT_FALSE(renderer.update_texture_rgba8(second.texture, wrong));
    EXPECT_EQ(renderer.last_error(), "updated RGBA8 pixels must match the existing texture extent");

    renderer.shutdown();
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path())));
    EXPECT_FALSE(renderer.release_texture(second.texture));  // every earlier handle is stale
    const auto third = renderer.create_texture_rgba8(pixels, {1, 1}, TextureFilter::linear).value();
    EXPECT_EQ(third.texture.index, 0U);
    // Generations carry on across shutdown: the slot stood at 2 and now gives 3. If it began again
    // at 1, a handle kept from before the restart could match a new texture.
    EXPECT_EQ(third.texture.generation, 3U);
}

// The cache key is the path after tier mapping together with the filter. The high and low paths
// both lead to the medium file, so the filter is what separates the two entries.
TEST_F(UiTextures, LoadedAssetsAreSharedByPathAndFilter) {
    const std::uint32_t before = live_textures();
    const auto a = renderer.load_texture("png/high/a.png", TextureFilter::linear);
    ASSERT_TRUE(a) << renderer.last_error();
    EXPECT_EQ(a->extent, (UiExtent{4, 2}));  // the medium tier's file
    const auto again = renderer.load_texture("png/high/a.png", TextureFilter::linear).value();
    EXPECT_EQ(again.texture, a->texture);
    const auto nearest = renderer.load_texture("png/low/a.png", TextureFilter::nearest).value();
    EXPECT_NE(nearest.texture.index, a->texture.index);
    // Three loads made two textures: the two linear loads share one and the nearest load has its
    // own.
    EXPECT_EQ(live_textures(), before + 2);

    // 32 bytes is the exact size of a 4 x 2 image, so the update is refused because the texture is
    // a loaded asset.
    EXPECT_FALSE(renderer.update_texture_rgba8(a->texture, std::vector<std::uint8_t>(32, 0)));
    EXPECT_EQ(renderer.last_error(), "only runtime RGBA8 textures can be updated");

    // Two loads returned this handle, so it takes two releases to let the texture go. The frame
    // that follows would carry out a pending destruction, and the unchanged count shows there was
    // none.
    EXPECT_TRUE(renderer.release_texture(a->texture));
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.end_frame());  // destruction waits for the frame
    EXPECT_EQ(live_textures(), before + 2);
    // The second release is the last one; after a frame only the nearest texture remains of the
    // two.
    EXPECT_TRUE(renderer.release_texture(a->texture));
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(live_textures(), before + 1);
    const auto reloaded = renderer.load_texture("png/med/a.png", TextureFilter::linear).value();
    EXPECT_NE(reloaded.texture, a->texture);  // a fresh load, not a stale cache hit
}

TEST_F(UiTextures, LoadRefusals) {
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // The error texts contain the resolved path, which can differ from the directory's own path
    // when part of it is a symbolic link.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(dir.path());
    // The second entry starts inside the root, but its two parent steps outnumber the one folder
    // before them. An empty path gets the same answer as an absolute one.
    const Case cases[] = {
        {"../outside.png", "texture path escapes the configured asset root"},
        {"png/../../x.png", "texture path escapes the configured asset root"},
        {"/abs/a.png", "texture path must be relative to the configured asset root"},
        {"", "texture path must be relative to the configured asset root"},
        {"png/med/image.jpg", "the Classic UI texture cache accepts PNG assets only"},
        {"png/med/missing.png",
         "unable to read PNG asset: " + (canonical / "png/med/missing.png").string()},
        {"png/med/broken.png", "image decoder could not decode PNG asset: " +
                                   (canonical / "png/med/broken.png").string()},
        // Over the device's texture limit of 16384, refused before decoding.
        {"png/med/wide.png", "PNG asset is not a supported two-dimensional UI texture"},
        {"png/med/tall.png", "PNG asset is not a supported two-dimensional UI texture"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(renderer.load_texture(c.path, TextureFilter::linear)) << c.path;
        EXPECT_EQ(renderer.last_error(), c.message) << c.path;
    }
    // A link inside the root that points outside it is resolved, then refused.
    quarrion::testing::TempDir elsewhere;
    const auto outside = write_png(elsewhere.path(), "outside.png", 1, 1, 0, 0, 0);
    // By its text this path stays inside the root, so a check of the path's spelling alone would
    // let it through.
    std::filesystem::create_symlink(outside, dir / "png/med/link.png");
    EXPECT_FALSE(renderer.load_texture("png/med/link.png", TextureFilter::linear));
    EXPECT_EQ(renderer.last_error(), "texture path escapes the configured asset root");
    // The extension check accepts upper case, and the high tier is mapped to the medium file that
    // exists.
    EXPECT_TRUE(renderer.load_texture("png/high/B.PNG", TextureFilter::linear))
        << renderer.last_error();
    ASSERT_TRUE(renderer.begin_frame());
    // This texture has just been loaded, so an open frame blocks even a load that the cache could
    // answer.
    EXPECT_FALSE(renderer.load_texture("png/high/B.PNG", TextureFilter::linear));
    EXPECT_EQ(renderer.last_error(), "cannot load a texture while a UI frame is open");
    EXPECT_FALSE(
        renderer.create_texture_rgba8(std::vector<std::uint8_t>(4), {1, 1}, TextureFilter::linear));
    EXPECT_EQ(renderer.last_error(), "cannot create a texture while a UI frame is open");
}

TEST_F(UiTextures, SamplerFlagsFollowTheFilter) {
    const auto n =
        renderer.create_texture_rgba8(std::vector<std::uint8_t>(4), {1, 1}, TextureFilter::nearest)
            .value();
    const auto l = renderer.load_texture("png/med/a.png", TextureFilter::linear).value();
    ASSERT_TRUE(renderer.begin_frame());
    // The nearest texture is drawn first, and the checks below rely on the draws being recorded in
    // that order.
    for (const auto& info : {n, l}) {
        UiSprite s;
        s.texture = info.texture;
        s.destination = {0, 0, 1, 1};
        ASSERT_TRUE(renderer.draw(s));
    }
    ASSERT_TRUE(renderer.end_frame());
    const auto& draws = testing::recorded(renderer).draws;
    ASSERT_EQ(draws.size(), 2U);
    // Both textures carry the bits 0xA; the nearest one has 0x540 in addition.
    EXPECT_EQ(renderer.device()->texture_info(draws[0].textures[0].texture)->flags, 0x54AU);
    EXPECT_EQ(renderer.device()->texture_info(draws[1].textures[0].texture)->flags, 0xAU);
}

TEST(TextureQualityAsset, MapsTieredPngPathsOnly) {
    struct Case {
        const char* in;
        TextureQualityTier tier;
        const char* out;
    };
    // The tier folder is replaced when it is the second part of a relative path under png with
    // something after it. Paths containing a parent step, absolute paths and a bare png/high come
    // back unchanged, while a single dot is folded away. A tier outside the enum, such as 9,
    // counts as medium.
    const Case cases[] = {
        {"png/high/ui/x.png", TextureQualityTier::high, "png/high/ui/x.png"},
        {"png/high/ui/x.png", TextureQualityTier::low, "png/low/ui/x.png"},
        {"png/high/ui/cursor.png", TextureQualityTier::medium, "png/med/ui/cursor.png"},
        {"png/./high/x.png", TextureQualityTier::medium, "png/med/x.png"},
        {"png/ui/cursor.png", TextureQualityTier::low, "png/ui/cursor.png"},
        {"sounds/high/x.png", TextureQualityTier::low, "sounds/high/x.png"},
        {"png/high", TextureQualityTier::low, "png/high"},
        {"png/high/../x.png", TextureQualityTier::low, "png/high/../x.png"},
        {"/png/high/x.png", TextureQualityTier::low, "/png/high/x.png"},
        {"png/low/x.png", static_cast<TextureQualityTier>(9), "png/med/x.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture_quality_asset(c.in, c.tier), std::filesystem::path(c.out)) << c.in;
}

// A two-pixel PNG of one layout, written by libpng's own writer.
std::vector<std::uint8_t> two_pixel_png(png_uint_32 format, const void* pixels,
                                        const void* colormap = nullptr, png_uint_32 entries = 0) {
    // The braces zero the whole struct, which libpng expects before the fields below are filled
    // in.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = format;
    image.colormap_entries = entries;
    png_alloc_size_t size = 0;
    // With no output buffer, libpng only reports the size needed; the second call writes the
    // bytes. The zero before the pixels keeps 16-bit input at 16 bits, and the zero after them
    // means tightly packed rows. An empty result stands for failure, and the caller checks for it.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap) == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap) == 0)
        return {};
    bytes.resize(size);
    return bytes;
}

// Every PNG layout comes out as RGBA8: grey and palettes widened, a missing
// alpha opaque, 16-bit channels cut to their high byte with no gamma applied.
TEST(DecodePng, EveryLayoutComesOutAsRgba8) {
    const std::uint8_t grey[] = {10, 200};
    const std::uint8_t grey_alpha[] = {10, 128, 200, 0};
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t palette[] = {1, 2, 3, 40, 5, 6, 7, 255};
    // The indices run backwards, so the expected output starts with the second palette entry and a
    // decoder that ignored them would fail.
    const std::uint8_t indices[] = {1, 0};
    // The high bytes 0x12 and 0xFE must come out as they are; a conversion from linear light would
    // give other values.
    const std::uint16_t deep_grey[] = {0x1234, 0xFEDC};
    struct Case {
        const char* why;
        std::vector<std::uint8_t> png;
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        {"grey", two_pixel_png(PNG_FORMAT_GRAY, grey), {10, 10, 10, 255, 200, 200, 200, 255}},
        {"grey and alpha",
         two_pixel_png(PNG_FORMAT_GA, grey_alpha),
         {10, 10, 10, 128, 200, 200, 200, 0}},
        {"rgb", two_pixel_png(PNG_FORMAT_RGB, rgb), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba", two_pixel_png(PNG_FORMAT_RGBA, rgba), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"palette with transparency",
         two_pixel_png(PNG_FORMAT_RGBA_COLORMAP, indices, palette, 2),
         {5, 6, 7, 255, 1, 2, 3, 40}},
        {"16-bit grey",
         two_pixel_png(PNG_FORMAT_LINEAR_Y, deep_grey),
         {0x12, 0x12, 0x12, 255, 0xFE, 0xFE, 0xFE, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.png.empty()) << c.why;
        const gpu::DecodedImage image = gpu::decode_image_rgba8(c.png, 64);
        ASSERT_TRUE(image.ok) << c.why << ": " << image.error;
        EXPECT_EQ(image.width, 2U) << c.why;
        EXPECT_EQ(image.height, 1U) << c.why;
        // std::span has no equality operator, so the pixels are copied into a vector for the
        // comparison.
        const std::span<const std::uint8_t> pixels = image.rgba;
        EXPECT_EQ(std::vector(pixels.begin(), pixels.end()), c.rgba) << c.why;
        // Cut anywhere in its pixels, the file is refused with a reason.
        const std::span<const std::uint8_t> cut(c.png.data(), c.png.size() - 16);
        // The 16 missing bytes are the 12-byte end chunk and the last four bytes of the chunk
        // before it.
        const gpu::DecodedImage truncated = gpu::decode_image_rgba8(cut, 64);
        EXPECT_FALSE(truncated.ok) << c.why;
        EXPECT_FALSE(truncated.error.empty()) << c.why;
        // With a limit of 1 the width of 2 is too much although the height fits, and too_large
        // marks this apart from a damaged file.
        const gpu::DecodedImage refused = gpu::decode_image_rgba8(c.png, 1);
        EXPECT_FALSE(refused.ok) << c.why;
        EXPECT_TRUE(refused.too_large) << c.why;
        EXPECT_EQ(refused.error, "image is 2 x 1 pixels, more than 1 on a side") << c.why;
    }
}

TEST(DecodePng, ReportsEachFailureAndDecodesRows) {
    quarrion::testing::TempDir dir;
    const auto good = write_png(dir.path(), "g.png", 3, 2, 9, 8, 7, 6);
    // The length is given explicitly, and the four bytes are only the first half of the 8-byte PNG
    // signature.
    dir.write("bad.png", std::string("\x89PNG", 4));
    dir.write("wide.png", png_claiming(65536, 1));
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    // Neither relative.png nor x.tga exists, yet their errors concern the path and the extension,
    // so both are checked before the file is read.
    const Case cases[] = {
        {"relative.png", "PNG preload path must be absolute"},
        {dir / "x.tga", "UI texture preload accepts PNG assets only"},
        {dir / "none.png", "unable to read PNG asset: " + (dir / "none.png").string()},
        {dir / "bad.png",
         "image decoder could not decode PNG asset: " + (dir / "bad.png").string()},
        {dir / "wide.png", "PNG asset is not a supported two-dimensional RGBA8 texture"},
    };
    for (const Case& c : cases) {
        const DecodedUiTexture d = decode_png_rgba8(c.path);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
    }
    // The alpha of 6 has to survive decoding along with the three colours, for all six pixels.
    const DecodedUiTexture d = decode_png_rgba8(good);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.extent, (UiExtent{3, 2}));
    const std::span<const std::uint8_t> pixels = d.pixels;
    EXPECT_EQ(std::vector(pixels.begin(), pixels.end()), testing::solid_rgba(3, 2, 9, 8, 7, 6));
}

}  // namespace
}  // namespace quarrion::render
