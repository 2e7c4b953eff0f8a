#include "frontend/ugc/ugc_preview_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/gpu/image_decode.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::uint8_t> gradient_image(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 0) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = alpha;
        }
    return pixels;
}

std::vector<std::string> sorted_folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UgcPreviewImage, CropsTheCentredSquareAndAveragesItDown) {
    // 300 x 200 is small enough to be the crop itself: columns 50 to 249.
    std::uint32_t extent = 0;
    const auto small = gradient_image(300, 200);
    const auto crop = ugc_screenshot_preview_rgba(small, 300, 200, extent);
    ASSERT_EQ(extent, 200u);
    for (std::uint32_t y : {0u, 199u})
        for (std::uint32_t x : {0u, 199u}) {
            const std::uint8_t* out = crop.data() + (std::size_t{y} * 200 + x) * 4;
            const std::uint8_t* in = small.data() + (std::size_t{y} * 300 + x + 50) * 4;
            EXPECT_TRUE(std::equal(out, out + 3, in));
            EXPECT_EQ(out[3], 255);
        }

    // 1920 x 1080: the 1080 square from column 420, in blocks of 2 or 3.
    auto wide = std::vector<std::uint8_t>(1920 * 1080 * 4, 200);
    const auto red = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& {
        return wide[(y * 1920 + x) * 4];
    };
    red(420, 0) = 1;
    red(421, 0) = 1;
    red(420, 1) = 2;
    red(421, 1) = 1;
    red(419, 0) = 0;  // outside the crop
    const auto preview = ugc_screenshot_preview_rgba(wide, 1920, 1080, extent);
    ASSERT_EQ(extent, 512u);
    ASSERT_EQ(preview.size(), 512u * 512 * 4);
    EXPECT_EQ(preview[0], 1);  // 5 / 4, truncated
    EXPECT_EQ(preview[4], 200);
    for (std::size_t i = 3; i < preview.size(); i += 4)
        ASSERT_EQ(preview[i], 255);

    for (const auto& [width, height, bytes] : {std::tuple{0u, 10u, 0u}, std::tuple{2u, 2u, 15u}}) {
        EXPECT_TRUE(
            ugc_screenshot_preview_rgba(std::vector<std::uint8_t>(bytes), width, height, extent)
                .empty());
        EXPECT_EQ(extent, 0u);
    }
}

TEST(UgcPreviewImage, EncodesWithinItsLimitsAndDecodesBack) {
    std::vector<std::byte> png{std::byte{1}};
    std::string error;
    for (const auto& [width, height] : {std::pair{4097u, 1u}, std::pair{0u, 10u}}) {
        EXPECT_FALSE(encode_png_rgba8(std::vector<std::uint8_t>(std::size_t{width} * height * 4),
                                      width, height, png, error));
        EXPECT_EQ(error, "invalid PNG pixel extent");
        EXPECT_TRUE(png.empty());
    }
    const auto pixels = gradient_image(37, 21, 128);
    ASSERT_TRUE(encode_png_rgba8(pixels, 37, 21, png, error)) << error;
    const auto* first = reinterpret_cast<const std::uint8_t*>(png.data());
    const auto decoded = gpu::decode_image_rgba8({first, png.size()}, 64);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded.rgba.data()));
}

TEST(UgcPreviewWriter, WritesBesideTheProjectNamedByItsStem) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    testing::write_ugc_project(maps, "first", testing::ugc_sidecar("Same"));
    testing::write_ugc_project(maps, "second", testing::ugc_sidecar("Same"));
    std::vector<std::byte> png;
    std::string error;
    const auto pixels = gradient_image(16, 16, 255);

    ASSERT_TRUE(write_ugc_overhead_preview(maps, "second", pixels, 16, 16, png, error)) << error;
    EXPECT_FALSE(png.empty());
    EXPECT_FALSE(fs::exists(maps / "first.png"));
    const std::string written = testing::read_file(maps / "second.png");
    EXPECT_EQ(written.size(), png.size());

    // A second preview replaces the first; nothing else is left behind.
    const std::vector<std::byte> next(png.begin(), png.end() - 1);
    ASSERT_TRUE(write_ugc_preview_png(maps, "second", next, error)) << error;
    EXPECT_EQ(testing::read_file(maps / "second.png").size(), next.size());
    EXPECT_EQ(sorted_folder_names(maps),
              (std::vector<std::string>{"first.txt", "first.ugc", "first.vxl", "second.png",
                                        "second.txt", "second.ugc", "second.vxl"}));
}

TEST(UgcPreviewWriter, RefusesBadInputAndLinksWithoutTouchingTheirTargets) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    testing::write_ugc_project(maps, "project", testing::ugc_sidecar("P"));
    dir.write("elsewhere.ugc", "{}");
    fs::create_symlink(dir / "elsewhere.ugc", maps / "linked.ugc");
    dir.write("target.png", "keep");
    testing::write_ugc_project(maps, "pointed", testing::ugc_sidecar("Q"));
    fs::create_symlink(dir / "target.png", maps / "pointed.png");

    const std::vector<std::byte> png(16, std::byte{7});
    std::string error;
    struct Case {
        std::string stem;
        std::size_t bytes;
        std::string error;
    };
    const std::vector<Case> cases{
        {"project", 7, "invalid UGC preview PNG or title"},
        {"", 16, "invalid UGC preview PNG or title"},
        {"missing", 16, "the active UGC project is not present in the publish catalog"},
        {"../maps/project", 16, "the active UGC project is not present in the publish catalog"},
        {"linked", 16, "the selected UGC project sidecar is unsafe"},
        {"pointed", 16, "the UGC preview path is a symlink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_FALSE(write_ugc_preview_png(maps, c.stem, std::span(png).first(c.bytes), error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(testing::read_file(dir / "target.png"), "keep");

    std::vector<std::byte> out;
    EXPECT_FALSE(write_ugc_overhead_preview(maps, "project", std::vector<std::uint8_t>(15), 2, 2,
                                            out, error));
    EXPECT_EQ(error, "UGC preview pixels do not match the declared RGBA extent");
    EXPECT_FALSE(write_ugc_overhead_preview(maps, "project", {}, 4097, 1, out, error));
    EXPECT_EQ(error, "invalid UGC preview dimensions or title");
}

TEST(UgcScreenshot, NeverOverwritesNorFollowsALink) {
    TempDir dir;
    const fs::path shot = dir / "Zhq_Screenshots/deep/map-camera.png";
    const auto pixels = gradient_image(8, 4, 255);
    std::string error;
    fs::path written;
    ASSERT_TRUE(write_screenshot_png(shot, pixels, 8, 4, error, &written)) << error;
    EXPECT_EQ(written, shot);
    const std::string first = testing::read_file(shot);

    dir.write("victim", "keep");
    fs::create_symlink(dir / "victim", dir / "Zhq_Screenshots/deep/map-camera-2.png");
    ASSERT_TRUE(write_screenshot_png(shot, pixels, 8, 4, error, &written)) << error;
    EXPECT_EQ(written, dir / "Zhq_Screenshots/deep/map-camera-3.png");
    EXPECT_EQ(testing::read_file(shot), first);
    EXPECT_EQ(testing::read_file(dir / "victim"), "keep");

    EXPECT_FALSE(write_screenshot_png(shot, {}, 16385, 1, error));
    EXPECT_EQ(error, "invalid screenshot dimensions");
    EXPECT_FALSE(write_screenshot_png(shot, std::vector<std::uint8_t>(3), 1, 1, error));
    EXPECT_EQ(error, "screenshot pixels do not match the declared RGBA extent");
}

}  // namespace
}  // namespace quarrion::frontend
