// The fixture canvas's PNG writer against the client's own decoder: every
// pixel comes back as drawn, and every chunk carries its checksum.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/fixture_assets/fixture_canvas.h"
#include "render/gpu/image_decode.h"

namespace quarrion {
namespace {

using fixture_assets::Canvas;
namespace p = fixture_assets::palette;

// The CRC-32 of PNG chunks, bit by bit.
std::uint32_t slow_crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

std::uint32_t big_endian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The chunk types in file order; a chunk whose checksum is wrong or that
// runs past the end is named "bad".
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& png) {
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big_endian(&png[at]);
        if (at + 12 + length > png.size()) {
            types.push_back("bad");
            break;
        }
        const bool sound =
            slow_crc32(&png[at + 4], 4 + length) == big_endian(&png[at + 8 + length]);
        types.push_back(sound ? std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                            png.begin() + static_cast<std::ptrdiff_t>(at + 8))
                              : "bad");
        at += 12 + length;
    }
    return types;
}

TEST(FixtureCanvas, PngGivesTheClientsDecoderEveryPixelBack) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::function<void(Canvas&)> draw;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, [](Canvas& c) { c.fill_rect(0, 0, 1, 1, p::ochre); }},
        {"clear", 7, 3, [](Canvas&) {}},
        // Runs far longer than one match, across rows.
        {"flat and wide", 700, 4, [](Canvas& c) { c.fill_rect(0, 0, 700, 4, p::slate); }},
        {"panel with a hole", 120, 90,
         [](Canvas& c) {
             c.fill_rect(0, 0, 120, 90, {48, 54, 62, 236});
             c.frame_rect(0, 0, 120, 90, 3, p::steel);
             c.erase_rect(30, 1, 60, 20);
         }},
        {"gradient", 33, 65, [](Canvas& c) { c.vertical_gradient(p::sky, p::bone); }},
        {"shapes in half alpha", 64, 64,
         [](Canvas& c) {
             c.fill_disc(32, 32, 20, {200, 100, 50, 128});
             c.line(0, 0, 63, 40, 3, p::ink);
             c.fill_triangle({2, 60}, {60, 60}, {30, 5}, {20, 200, 90, 77});
         }},
        // Every byte value, in no order a match would find.
        {"noise", 37, 29,
         [](Canvas& c) {
             std::uint32_t state = 12345;
             for (std::uint32_t y = 0; y < c.height(); ++y)
                 for (std::uint32_t x = 0; x < c.width(); ++x) {
                     state = state * 1664525u + 1013904223u;
                     c.fill_rect(static_cast<int>(x), static_cast<int>(y), 1, 1,
                                 {static_cast<std::uint8_t>(state >> 24),
                                  static_cast<std::uint8_t>(state >> 16),
                                  static_cast<std::uint8_t>(state >> 8), 255});
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.width, c.height);
        c.draw(canvas);
        const std::vector<std::uint8_t> png = canvas.png();
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(chunk_types(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        const gpu::DecodedImage decoded = gpu::decode_image_rgba8(png, 4096);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        const std::vector<std::uint8_t> back(decoded.rgba.view().begin(),
                                             decoded.rgba.view().end());
        EXPECT_TRUE(back == canvas.rgba()) << "the pixels differ";
    }
}

TEST(FixtureCanvas, PngOfAnEmptyCanvasIsEmpty) {
    EXPECT_TRUE(Canvas(0, 5).png().empty());
    EXPECT_TRUE(Canvas(5, 0).png().empty());
}

// Placeholder art is flat: a frame the size of a menu packs into a few
// kilobytes, not the megabyte and a half of its pixels.
TEST(FixtureCanvas, PngOfFlatArtIsSmall) {
    Canvas canvas(750, 589, {48, 54, 62, 236});
    canvas.frame_rect(0, 0, 750, 589, 10, p::steel);
    EXPECT_LT(canvas.png().size(), 32u * 1024u);
}

}  // namespace
}  // namespace quarrion
