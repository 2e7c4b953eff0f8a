/*
 * Tests how pictures reach the disk: pixels are cropped, encoded as PNG and written beside a map
 * project or into a screenshot folder. Some tests check the crop and the encoder in memory, and
 * others write into temporary folders and compare file contents, folder listings and exact error
 * texts. A preview replaces the earlier picture of its stem, while a screenshot takes the next
 * free name. Two kinds of failure are staged, a full disk and a writer killed halfway, so the
 * pictures that meet them are large or hard to compress.
 */
#include "frontend/ugc/ugc_preview_writer.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <algorithm>
#include <random>

#include "frontend/hud/retail_input_rules.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/killed_writer.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Each pixel encodes its own position, so a shifted or transposed copy shows up in a comparison.
// Values wrap at 256: column 299 stores 43 in the first channel. Alpha defaults to 0 so that a
// test can tell when the code under test has forced it to 255.
std::vector<std::uint8_t> gradient_image(std::uint32_t width, std::uint32_t height,
                                         std::uint8_t alpha = 0) {
    // Widening the first factor makes the whole product std::size_t, so it does not wrap at 32
    // bits.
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

// Directory iteration has no specified order, so the names are sorted before tests compare them
// with a fixed list.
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
    // The crop starts at column (300 - 200) / 2 = 50, and the 200-pixel side is kept without
    // scaling.
    const auto crop = ugc_screenshot_preview_rgba(small, 300, 200, extent);
    ASSERT_EQ(extent, 200u);
    // The four corners are enough to catch a wrong offset or row stride: output (199, 199) must
    // equal input (249, 199).
    for (std::uint32_t y : {0u, 199u})
        for (std::uint32_t x : {0u, 199u}) {
            const std::uint8_t* out = crop.data() + (std::size_t{y} * 200 + x) * 4;
            const std::uint8_t* in = small.data() + (std::size_t{y} * 300 + x + 50) * 4;
            // Only the three colour channels are compared, because the input alpha is 0 and the
            // preview must come out opaque.
            EXPECT_TRUE(std::equal(out, out + 3, in));
            EXPECT_EQ(out[3], 255);
        }

    // 1920 x 1080: the 1080 square from column 420, in blocks of 2 or 3.
    auto wide = std::vector<std::uint8_t>(1920 * 1080 * 4, 200);
    // Returns a reference to the first channel of a pixel, so the lines below can assign to single
    // source pixels.
    const auto red = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& {
        return wide[(y * 1920 + x) * 4];
    };
    // With 1080 source pixels for 512 output pixels, the first block covers two columns and two
    // rows. Its four values are 1, 1, 2 and 1, which sum to 5. Truncation gives 1, and so would
    // rounding to nearest, but rounding up would give 2.
    red(420, 0) = 1;
    red(421, 0) = 1;
    red(420, 1) = 2;
    red(421, 1) = 1;
    // If the crop began one column too early, this 0 would enter the first block in place of a
    // pixel from column 421.
    red(419, 0) = 0;  // outside the crop
    const auto preview = ugc_screenshot_preview_rgba(wide, 1920, 1080, extent);
    ASSERT_EQ(extent, 512u);
    ASSERT_EQ(preview.size(), 512u * 512 * 4);
    EXPECT_EQ(preview[0], 1);  // 5 / 4, truncated
    // Index 4 is the first channel of the second output pixel, whose block holds none of the
    // altered pixels and so keeps the fill value.
    EXPECT_EQ(preview[4], 200);
    for (std::size_t i = 3; i < preview.size(); i += 4)
        ASSERT_EQ(preview[i], 255);

    // One case has no width, and the other is one byte short of the 2 * 2 * 4 = 16 it declares.
    // The extent still holds 512 from the crop above, so reading 0 afterwards shows that a refusal
    // resets it.
    for (const auto& [width, height, bytes] : {std::tuple{0u, 10u, 0u}, std::tuple{2u, 2u, 15u}}) {
        EXPECT_TRUE(
            ugc_screenshot_preview_rgba(std::vector<std::uint8_t>(bytes), width, height, extent)
                .empty());
        EXPECT_EQ(extent, 0u);
    }
}

TEST(UgcPreviewImage, EncodesWithinItsLimitsAndDecodesBack) {
    // Starts with one byte in it, so the emptiness check below shows that a refused encode clears
    // the output.
    std::vector<std::byte> png{std::byte{1}};
    std::string error;
    for (const auto& [width, height] : {std::pair{4097u, 1u}, std::pair{0u, 10u}}) {
        // The buffer matches the declared size, which leaves the extent itself as the only reason
        // to refuse: 4097 is too wide and 0 is no picture.
        EXPECT_FALSE(encode_png_rgba8(std::vector<std::uint8_t>(std::size_t{width} * height * 4),
                                      width, height, png, error));
        EXPECT_EQ(error, "invalid PNG pixel extent");
        EXPECT_TRUE(png.empty());
    }
    // Unequal sides expose swapped dimensions, and alpha 128 shows that the encoder keeps alpha as
    // given, unlike the screenshot crop.
    const auto pixels = gradient_image(37, 21, 128);
    ASSERT_TRUE(encode_png_rgba8(pixels, 37, 21, png, error)) << error;
    // The encoder yields std::byte while the decoder takes std::uint8_t, so the same memory is
    // viewed through a cast without a copy.
    const auto* first = reinterpret_cast<const std::uint8_t*>(png.data());
    const auto decoded = gpu::decode_image_rgba8({first, png.size()}, 64);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded.rgba.data()));
}

TEST(UgcPreviewWriter, WritesBesideTheProjectNamedByItsStem) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    // Both projects share one title, so only the stem can decide which picture is written.
    testing::write_ugc_project(maps, "first", testing::ugc_sidecar("Same"));
    testing::write_ugc_project(maps, "second", testing::ugc_sidecar("Same"));
    std::vector<std::byte> png;
    std::string error;
    const auto pixels = gradient_image(16, 16, 255);

    ASSERT_TRUE(write_ugc_overhead_preview(maps, "second", pixels, 16, 16, png, error)) << error;
    EXPECT_FALSE(png.empty());
    EXPECT_FALSE(fs::exists(maps / "first.png"));
    const std::string written = testing::read_file(maps / "second.png");
    // The returned bytes are expected to match the file in length, so a caller can use them
    // without reading the file back.
    EXPECT_EQ(written.size(), png.size());

    // A second preview replaces the first; nothing else is left behind.
    const std::vector<std::byte> next(png.begin(), png.end() - 1);
    // The replacement is one byte shorter than the first picture, so the file size tells which of
    // the two is on disk.
    ASSERT_TRUE(write_ugc_preview_png(maps, "second", next, error)) << error;
    EXPECT_EQ(testing::read_file(maps / "second.png").size(), next.size());
    // Compares the whole folder, so a leftover temporary file of whatever name would fail the
    // test.
    EXPECT_EQ(sorted_folder_names(maps),
              (std::vector<std::string>{"first.txt", "first.ugc", "first.vxl", "second.png",
                                        "second.txt", "second.ugc", "second.vxl"}));
}

TEST(UgcPreviewWriter, RefusesBadInputAndLinksWithoutTouchingTheirTargets) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    testing::write_ugc_project(maps, "project", testing::ugc_sidecar("P"));
    dir.write("elsewhere.ugc", "{}");
    // The sidecar itself is the link here, whereas "pointed" below has regular project files and
    // only its picture is a link. The two cases must give different errors.
    fs::create_symlink(dir / "elsewhere.ugc", maps / "linked.ugc");
    dir.write("target.png", "keep");
    testing::write_ugc_project(maps, "pointed", testing::ugc_sidecar("Q"));
    fs::create_symlink(dir / "target.png", maps / "pointed.png");

    // The bytes carry no PNG signature, yet the 16-byte cases get past the input check and fail on
    // the stem or a link.
    const std::vector<std::byte> png(16, std::byte{7});
    std::string error;
    struct Case {
        std::string stem;
        std::size_t bytes;
        std::string error;
    };
    // The explicit length 12 keeps the NUL and the text after it: 7 bytes of "project", the NUL
    // and 4 bytes of "../x". Without it the string would end at "project", which is a valid stem.
    // The 300-byte stem is longer than the 255 bytes Linux file systems commonly allow for a name.
    const std::vector<Case> cases{
        {"project", 7, "invalid UGC preview PNG or title"},
        {"", 16, "invalid UGC preview PNG or title"},
        {"missing", 16, "the active UGC project is not present in the publish catalog"},
        {"../maps/project", 16, "the active UGC project is not present in the publish catalog"},
        {"/tmp/project", 16, "the active UGC project is not present in the publish catalog"},
        {"..", 16, "the active UGC project is not present in the publish catalog"},
        {std::string("project\0../x", 12), 16,
         "the active UGC project is not present in the publish catalog"},
        {std::string(300, 'p'), 16, "the active UGC project is not present in the publish catalog"},
        {"linked", 16, "the selected UGC project sidecar is unsafe"},
        {"pointed", 16, "the UGC preview path is a symlink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_FALSE(write_ugc_preview_png(maps, c.stem, std::span(png).first(c.bytes), error));
        EXPECT_EQ(error, c.error);
    }
    // Checked after the loop, since the "pointed" case would have changed this file had the writer
    // followed the link.
    EXPECT_EQ(testing::read_file(dir / "target.png"), "keep");

    std::vector<std::byte> out;
    // A 2 x 2 picture needs 16 bytes, so 15 must be refused.
    EXPECT_FALSE(write_ugc_overhead_preview(maps, "project", std::vector<std::uint8_t>(15), 2, 2,
                                            out, error));
    EXPECT_EQ(error, "UGC preview pixels do not match the declared RGBA extent");
    // The empty buffer does not match 4097 x 1 either, so the error text shows that the dimensions
    // are checked before the pixel count.
    EXPECT_FALSE(write_ugc_overhead_preview(maps, "project", {}, 4097, 1, out, error));
    EXPECT_EQ(error, "invalid UGC preview dimensions or title");
}

TEST(UgcScreenshot, NeverOverwritesNorFollowsALink) {
    TempDir dir;
    // Neither folder in this path exists yet, so the first write also has to create them.
    const fs::path shot = dir / "Zhq_Screenshots/deep/map-camera.png";
    const auto pixels = gradient_image(8, 4, 255);
    std::string error;
    fs::path written;
    ASSERT_TRUE(write_screenshot_png(shot, pixels, 8, 4, error, &written)) << error;
    EXPECT_EQ(written, shot);
    const std::string first = testing::read_file(shot);

    dir.write("victim", "keep");
    // The plain name is already taken by the first shot and the link occupies the "-2" name. The
    // next shot must therefore count the link as taken and move on to "-3".
    fs::create_symlink(dir / "victim", dir / "Zhq_Screenshots/deep/map-camera-2.png");
    ASSERT_TRUE(write_screenshot_png(shot, pixels, 8, 4, error, &written)) << error;
    EXPECT_EQ(written, dir / "Zhq_Screenshots/deep/map-camera-3.png");
    EXPECT_EQ(testing::read_file(shot), first);
    EXPECT_EQ(testing::read_file(dir / "victim"), "keep");

    // As with previews, the dimension error wins over the mismatched empty buffer.
    EXPECT_FALSE(write_screenshot_png(shot, {}, 16385, 1, error));
    EXPECT_EQ(error, "invalid screenshot dimensions");
    EXPECT_FALSE(write_screenshot_png(shot, std::vector<std::uint8_t>(3), 1, 1, error));
    EXPECT_EQ(error, "screenshot pixels do not match the declared RGBA extent");
}

// Pixels that do not compress, so the PNG takes many writes.
std::vector<std::uint8_t> noise_image(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    // A fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::uint8_t& byte : pixels)
        byte = static_cast<std::uint8_t>(random());
    return pixels;
}

std::vector<std::string> names_starting(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    for (const std::string& name : sorted_folder_names(folder))
        if (name.starts_with(prefix)) names.push_back(name);
    return names;
}

TEST(UgcPreviewWriter, AFullDiskKeepsTheOldPictureAndSaysWhy) {
    testing::FullDisk disk(512 * 1024);
    const fs::path maps = disk / "maps";
    testing::write_ugc_project(maps, "hill", testing::ugc_sidecar("Hill"));
    std::vector<std::byte> png;
    std::string error;
    // The old picture has to be saved before the disk is filled, because it is what the failed
    // write must leave alone.
    ASSERT_TRUE(
        write_ugc_overhead_preview(maps, "hill", gradient_image(16, 16, 255), 16, 16, png, error))
        << error;
    const std::string before = testing::read_file(maps / "hill.png");
    disk.fill();
    // The noise is 64 * 64 * 4 = 16384 bytes before encoding and hardly shrinks, so the write
    // needs room the filled disk lacks.
    EXPECT_FALSE(write_ugc_overhead_preview(maps, "hill", noise_image(64, 64), 64, 64, png, error));
    disk.release();
    EXPECT_TRUE(
        error.starts_with("cannot save the UGC preview PNG: cannot write a temporary file "
                          "beside " +
                          (maps / "hill.png").string()))
        << error;
    // The buffer held the first picture's bytes, so being empty shows that a failed save clears it
    // even though encoding had worked.
    EXPECT_TRUE(png.empty());
    EXPECT_EQ(testing::read_file(maps / "hill.png"), before);
    EXPECT_TRUE(testing::atomic_write_temporaries(maps / "hill.png").empty());
}

TEST(UgcPreviewWriter, APreviewKilledMidWriteLeavesTheOldOrTheNewPictureWhole) {
    // The two contents differ in both length and letter, so a truncated or mixed file equals
    // neither of them.
    const std::vector<std::byte> old_png(64 * 1024, std::byte{'o'});
    const std::vector<std::byte> new_png(8 * 1024 * 1024, std::byte{'n'});
    const std::string old_text(old_png.size(), 'o');
    const std::string new_text(new_png.size(), 'n');
    TempDir dir;
    const fs::path maps = dir / "maps";
    testing::write_ugc_project(maps, "hill", testing::ugc_sidecar("Hill"));
    // The first callback puts the old picture in place and must succeed. The second is the write
    // that gets interrupted, so its result and error are dropped.
    for (const testing::KilledWrite& killed : testing::kill_replacing_writer(
             maps / "hill.png", "hill.png.",
             [&] {
                 std::string error;
                 ASSERT_TRUE(write_ugc_preview_png(maps, "hill", old_png, error)) << error;
             },
             [&] {
                 std::string ignored;
                 (void)write_ugc_preview_png(maps, "hill", new_png, ignored);
             })) {
        SCOPED_TRACE(killed.when);
        ASSERT_EQ(killed.error, "");
        // Where only the new picture is acceptable, the size check rules out the old one and the
        // comparison below checks the contents.
        if (killed.only_new) {
            EXPECT_EQ(killed.left.size(), new_text.size());
        }
        // Comparing inside EXPECT_TRUE keeps a failure message down to a byte count, where
        // EXPECT_EQ could print megabytes.
        EXPECT_TRUE(killed.left == old_text || killed.left == new_text)
            << killed.left.size() << " bytes";
    }
}

TEST(UgcScreenshot, AFullDiskOrAKilledWriteLeavesNoHalfScreenshot) {
    const auto pixels = noise_image(512, 512);
    std::vector<std::byte> expected;
    std::string error;
    // The same encoder produces the reference, so a complete screenshot of these pixels must match
    // it byte for byte.
    ASSERT_TRUE(encode_png_rgba8(pixels, 512, 512, expected, error)) << error;
    const std::string whole(reinterpret_cast<const char*>(expected.data()), expected.size());

    {
        SCOPED_TRACE("a full disk");
        testing::FullDisk disk;
        const fs::path shot = disk / "Zhq_Screenshots/hill0.png";
        // The folder is made before the disk is filled, so that the failure comes from saving the
        // picture and not from creating the folder.
        fs::create_directories(shot.parent_path());
        disk.fill();
        EXPECT_FALSE(write_screenshot_png(shot, pixels, 512, 512, error));
        disk.release();
        EXPECT_TRUE(error.starts_with("cannot write the screenshot " + shot.string() + ": "))
            << error;
        EXPECT_EQ(sorted_folder_names(shot.parent_path()), std::vector<std::string>{})
            << "neither a half picture nor its temporary";
    }
    {
        SCOPED_TRACE("killed while the picture is written");
        TempDir dir;
        const fs::path folder = dir / "Zhq_Screenshots";
        // The folder must exist before it can be watched for the first modification.
        fs::create_directories(folder);
        // Killed at the first bytes written into the folder, whichever file
        // they go to.
        ASSERT_EQ(testing::kill_writer_at(folder, IN_MODIFY, "",
                                          [&] {
                                              std::string ignored;
                                              (void)write_screenshot_png(folder / "hill0.png",
                                                                         pixels, 512, 512, ignored);
                                          }),
                  "");
        // Finding no file at all is also acceptable. A file that did get a matching name must hold
        // the complete picture.
        for (const std::string& name : names_starting(folder, "hill0"))
            EXPECT_EQ(testing::read_file(folder / name), whole) << name << " is whole";
    }
}

TEST(UgcScreenshot, AServersMapNameNeverLeadsOutOfTheScreenshotFolder) {
    // The file is named after the map the server names; whatever the name
    // holds, the picture lands in the folder itself, under a new name.
    struct Case {
        // Labels the case in failure output, since the map name itself may hold a NUL or run to
        // 4096 bytes.
        const char* what;
        std::string map_name;
    };
    const std::vector<Case> cases{
        {"a parent step", "../../escaped"},
        {"a path", "/tmp/escaped"},
        {"only dots", ".."},
        {"a NUL byte", std::string("hill\0../x", 9)},
        {"a very long name", std::string(4096, 'a')},
        {"a link planted under the name", "planted"},
    };
    TempDir dir;
    const fs::path folder = dir / "Zhq_Screenshots";
    fs::create_directories(folder);
    dir.write("victim", "keep");
    // The link sits at exactly the path the "planted" case asks for, so it must be built with the
    // same arguments as the call in the loop.
    fs::create_symlink(dir / "victim", retail_screenshot_path(folder, "planted", 3));
    const auto pixels = gradient_image(4, 4, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = retail_screenshot_path(folder, c.map_name, 3);
        std::string error;
        fs::path written;
        ASSERT_TRUE(write_screenshot_png(file, pixels, 4, 4, error, &written)) << error;
        EXPECT_EQ(written.parent_path(), folder) << written;
        // A single name may be at most 255 bytes on common Linux file systems, so the 4096-byte
        // map name has to be shortened.
        EXPECT_LE(written.filename().native().size(), 255U);
        // symlink_status does not follow links, so a link to a regular file would fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
    }
    EXPECT_EQ(testing::read_file(dir / "victim"), "keep");
    EXPECT_EQ(sorted_folder_names(dir.path()),
              (std::vector<std::string>{"Zhq_Screenshots", "victim"}));
}

}  // namespace
}  // namespace quarrion::frontend
