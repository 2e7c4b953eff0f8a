/*
 * Checks how a TextRasterizer sets itself up from a configuration, what it reports when that
 * fails, and what survives moves and destruction. Most tests fill a temporary asset root, build a
 * config with font_config and construct the rasterizer. Setup failures are read back from the
 * constructed object through ready(), the error code and the message, not caught as exceptions.
 * They come from configuration values, path resolution, the file itself or FreeType. The last two
 * tests turn to what objects share or hand over: loaded font bytes, the cache and rasters already
 * given out.
 */
#include "text/text_rasterizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"
#include "tests/text/font_fixture.h"

namespace quarrion::text {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::ObeyPermissionBits;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using testing::font_config;
using testing::install_font;

// Generic path text as the rasterizer writes it in messages.
std::string canonical_text(const fs::path& path) {
    // weakly_canonical doesn't need the whole path to exist, so it also handles fonts/none.ttf,
    // where fs::canonical would throw. Resolving links keeps the expected text equal to the
    // message when the temporary directory is itself reached through a link.
    return fs::weakly_canonical(path).generic_string();
}

// Where a change breaks two rules, the expected message shows which check comes first. With an
// empty font path and max_glyphs 0 the path message wins. With max_pixel_height 0 the limits
// message wins, although no default height could fit that maximum either.
TEST(TextRasterizer, RejectsConfigurationsInCheckOrder) {
    TempDir root;
    install_font(root, "fonts/ui.ttf");
    struct Case {
        const char* name;
        // Runs on a fresh config inside the loop. Lambdas that build paths under root capture it
        // by reference, so root has to be declared before the table and outlive it.
        std::function<void(TextRasterizerConfig&)> change;
        TextErrorCode code;
        std::string message;
    };
    const std::string limits = "text rasterizer limits are invalid or internally inconsistent";
    const std::string height = "default font pixel height is outside configured limits";
    // The accepted cases mark the boundaries: max_bitmap_bytes fails at 3 and passes at 4. For
    // font_asset the resolved location counts, not the spelling: an absolute path under root is
    // accepted, while "fonts/../../x/ui.ttf" climbs one level above root and is refused. "." and
    // "fonts" lie inside, so they get as far as the regular-file check.
    const Case cases[] = {
        {"empty font path beats bad limits",
         [](TextRasterizerConfig& c) {
             c.font_asset.clear();
             c.max_glyphs = 0;
         },
         TextErrorCode::invalid_configuration, "asset root and font asset must both be configured"},
        {"empty asset root", [](TextRasterizerConfig& c) { c.asset_root.clear(); },
         TextErrorCode::invalid_configuration, "asset root and font asset must both be configured"},
        {"bitmap bytes 3", [](TextRasterizerConfig& c) { c.max_bitmap_bytes = 3; },
         TextErrorCode::invalid_configuration, limits},
        {"bitmap bytes 4", [](TextRasterizerConfig& c) { c.max_bitmap_bytes = 4; },
         TextErrorCode::none, ""},
        {"utf8 bytes 0", [](TextRasterizerConfig& c) { c.max_utf8_bytes = 0; },
         TextErrorCode::invalid_configuration, limits},
        {"glyphs 0", [](TextRasterizerConfig& c) { c.max_glyphs = 0; },
         TextErrorCode::invalid_configuration, limits},
        {"pixel height 0", [](TextRasterizerConfig& c) { c.max_pixel_height = 0; },
         TextErrorCode::invalid_configuration, limits},
        {"dimension 0", [](TextRasterizerConfig& c) { c.max_bitmap_dimension = 0; },
         TextErrorCode::invalid_configuration, limits},
        {"cache off",
         [](TextRasterizerConfig& c) {
             // Zero for both is a consistent pair; the next case shows that allowing entries
             // without bytes is not.
             c.max_cache_entries = 0;
             c.max_cache_bytes = 0;
         },
         TextErrorCode::none, ""},
        {"cache entries without bytes",
         [](TextRasterizerConfig& c) {
             c.max_cache_entries = 1;
             c.max_cache_bytes = 0;
         },
         TextErrorCode::invalid_configuration, limits},
        {"default height 0", [](TextRasterizerConfig& c) { c.default_pixel_height = 0; },
         TextErrorCode::invalid_configuration, height},
        {"default height at maximum",
         [](TextRasterizerConfig& c) {
             c.max_pixel_height = 40;
             c.default_pixel_height = 40;
         },
         TextErrorCode::none, ""},
        {"default height above maximum",
         [](TextRasterizerConfig& c) {
             // One above the maximum fails, while the case before it shows that a default equal to
             // the maximum passes.
             c.max_pixel_height = 40;
             c.default_pixel_height = 41;
         },
         TextErrorCode::invalid_configuration, height},
        {"root is missing", [&](TextRasterizerConfig& c) { c.asset_root = root / "missing"; },
         TextErrorCode::invalid_configuration,
         "asset root does not resolve to a directory: " + (root / "missing").generic_string()},
        {"root is a file", [&](TextRasterizerConfig& c) { c.asset_root = root / "fonts/ui.ttf"; },
         TextErrorCode::invalid_configuration,
         "asset root does not resolve to a directory: " + (root / "fonts/ui.ttf").generic_string()},
        {"parent component", [](TextRasterizerConfig& c) { c.font_asset = "../ui.ttf"; },
         TextErrorCode::invalid_configuration,
         "font asset resolves outside the configured asset root"},
        {"parent inside the path",
         [](TextRasterizerConfig& c) { c.font_asset = "fonts/../../x/ui.ttf"; },
         TextErrorCode::invalid_configuration,
         "font asset resolves outside the configured asset root"},
        {"absolute path elsewhere",
         [](TextRasterizerConfig& c) { c.font_asset = testing::latin_font_source; },
         TextErrorCode::invalid_configuration,
         "font asset resolves outside the configured asset root"},
        {"absolute path inside",
         [&](TextRasterizerConfig& c) { c.font_asset = root / "fonts/ui.ttf"; },
         TextErrorCode::none, ""},
        {"the root itself", [](TextRasterizerConfig& c) { c.font_asset = "."; },
         TextErrorCode::invalid_configuration,
         "font asset is not a regular file: " + canonical_text(root.path())},
        {"a folder", [](TextRasterizerConfig& c) { c.font_asset = "fonts"; },
         TextErrorCode::invalid_configuration,
         "font asset is not a regular file: " + canonical_text(root / "fonts")},
        {"missing file", [](TextRasterizerConfig& c) { c.font_asset = "fonts/none.ttf"; },
         TextErrorCode::invalid_configuration,
         "font asset is not a regular file: " + canonical_text(root / "fonts/none.ttf")},
    };
    for (const Case& c : cases) {
        TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
        c.change(config);
        const TextRasterizer rasterizer(config);
        EXPECT_EQ(rasterizer.initialization_error_code(), c.code) << c.name;
        EXPECT_EQ(rasterizer.initialization_error(), c.message) << c.name;
        EXPECT_EQ(rasterizer.ready(), c.code == TextErrorCode::none) << c.name;
    }
}

// The link itself lies under the root and only its target leaves it, so the containment check has
// to compare the resolved path.
TEST(TextRasterizer, RefusesASymbolicLinkLeadingOutOfTheRoot) {
    TempDir root;
    TempDir elsewhere;
    const fs::path outside = install_font(elsewhere, "ui.ttf");
    fs::create_directories(root / "fonts");
    fs::create_symlink(outside, root / "fonts/ui.ttf");
    const TextRasterizer rasterizer(font_config(root.path(), "fonts/ui.ttf"));
    EXPECT_EQ(rasterizer.initialization_error_code(), TextErrorCode::invalid_configuration);
    EXPECT_EQ(rasterizer.initialization_error(),
              "font asset resolves outside the configured asset root");

    // A link that stays inside the root is followed.
    install_font(root, "real/ui.ttf");
    fs::create_symlink(root / "real/ui.ttf", root / "fonts/inside.ttf");
    const TextRasterizer inside(font_config(root.path(), "fonts/inside.ttf"));
    EXPECT_TRUE(inside.ready()) << inside.initialization_error();
    // The id is the resolved path relative to the root, so it names the target and not the link
    // fonts/inside.ttf.
    EXPECT_EQ(inside.font_asset_id(), "real/ui.ttf");
}

// Zero bytes and 67108865 bytes, one over 64 MiB, are refused for their size, while exactly
// 67108864 passes. All three files end as font_failure, so only the message tells which stage
// refused them.
TEST(TextRasterizer, ChecksTheFontFileSize) {
    TempDir root;
    root.write("empty.ttf", std::string_view());
    const fs::path too_big = root.write("big.ttf", std::string_view("x"));
    // Growing a one-byte file sets the size without building a 64 MiB string; the added part reads
    // as zeros.
    fs::resize_file(too_big, 64ull * 1024 * 1024 + 1);
    const fs::path exact = root.write("exact.ttf", std::string_view("x"));
    fs::resize_file(exact, 64ull * 1024 * 1024);

    struct Case {
        const char* font;
        std::string message;
    };
    const Case cases[] = {
        {"empty.ttf", "font file has an invalid size: " + canonical_text(root / "empty.ttf")},
        {"big.ttf", "font file has an invalid size: " + canonical_text(root / "big.ttf")},
        // Passes the size check and fails only when FreeType reads it.
        {"exact.ttf", "FT_New_Memory_Face failed with FreeType error 2"},
    };
    for (const Case& c : cases) {
        const TextRasterizer rasterizer(font_config(root.path(), c.font));
        EXPECT_EQ(rasterizer.initialization_error_code(), TextErrorCode::font_failure) << c.font;
        EXPECT_EQ(rasterizer.initialization_error(), c.message) << c.font;
    }
}

TEST(TextRasterizer, AFileThatIsNotAFontFailsInFreeTypeAfterTheIdIsSet) {
    TempDir root;
    root.write("fonts/notes.ttf", std::string_view("this is not a font"));
    const TextRasterizer rasterizer(font_config(root.path(), "fonts/notes.ttf"));
    EXPECT_FALSE(rasterizer.ready());
    EXPECT_EQ(rasterizer.initialization_error_code(), TextErrorCode::font_failure);
    const std::string message(rasterizer.initialization_error());
    // MatchesRegex has to match the whole message. The leading [1-9] rules out 0, which is
    // FreeType's success value.
    EXPECT_THAT(message, ::testing::MatchesRegex(
                             "FT_New_Memory_Face failed with FreeType error [1-9][0-9]*"));
    // Path resolution and hashing come before FreeType, so the id and the fingerprint stay
    // readable although setup failed.
    EXPECT_EQ(rasterizer.font_asset_id(), "fonts/notes.ttf");
    EXPECT_EQ(rasterizer.font_fingerprint(), testing::reference_fnv1a("this is not a font"));

    // Every request on a failed rasterizer carries the initialisation message.
    TextRasterizer failed(font_config(root.path(), "fonts/notes.ttf"));
    const TextRasterResult result = failed.rasterize(testing::request("abc", 20));
    EXPECT_EQ(result.error, TextErrorCode::not_ready);
    EXPECT_EQ(result.error_message, message);
    EXPECT_EQ(result.raster, nullptr);
    EXPECT_EQ(result.cache_key, "");
    // False says nothing about the glyphs here: without a loaded font even plain ASCII counts as
    // unsupported.
    EXPECT_FALSE(failed.supports_text("abc", TextCase::preserve));
}

TEST(TextRasterizer, AnUnreadableFontCannotBeOpened) {
    // A process with root privileges can open a file whatever its mode bits, and then the expected
    // failure would not happen. The guard therefore comes first and stays in scope for the whole
    // test.
    const ObeyPermissionBits as_any_user;
    TempDir root;
    const fs::path font = install_font(root, "ui.ttf");
    fs::permissions(font, fs::perms::none);
    const TextRasterizer rasterizer(font_config(root.path(), "ui.ttf"));
    // The path checks pass without read access to the file, so this is font_failure and not
    // invalid_configuration.
    EXPECT_EQ(rasterizer.initialization_error_code(), TextErrorCode::font_failure);
    EXPECT_EQ(rasterizer.initialization_error(), "cannot open font bytes: " + canonical_text(font));
}

TEST(TextRasterizer, LoadsAFontAndNamesIt) {
    TempDir root;
    const fs::path font = install_font(root, "fonts/ui.ttf");
    // Root and asset are both spelled with detours; the id below still comes out in its plain
    // form, relative to the resolved root.
    const TextRasterizer rasterizer(font_config(root / "fonts/..", "./fonts/ui.ttf"));
    ASSERT_TRUE(rasterizer.ready()) << rasterizer.initialization_error();
    EXPECT_EQ(rasterizer.initialization_error_code(), TextErrorCode::none);
    EXPECT_EQ(rasterizer.initialization_error(), "");
    EXPECT_EQ(rasterizer.font_asset_id(), "fonts/ui.ttf");
    EXPECT_EQ(rasterizer.font_fingerprint(), testing::reference_fnv1a(read_file(font)));
}

TEST(TextRasterizer, IdenticalBytesAtTwoPathsShareTheFingerprint) {
    TempDir root;
    install_font(root, "fonts/a.ttf");
    install_font(root, "other/b.ttf");
    const TextRasterizer a(font_config(root.path(), "fonts/a.ttf"));
    const TextRasterizer b(font_config(root.path(), "other/b.ttf"));
    // Without this, two rasterizers that failed to load could compare equal on an unset
    // fingerprint.
    ASSERT_TRUE(a.ready() && b.ready());
    EXPECT_EQ(a.font_fingerprint(), b.font_fingerprint());
    EXPECT_NE(a.font_asset_id(), b.font_asset_id());
}

// Rasterizers of one file share its loaded bytes: the pixels stay those of a
// rasterizer alone, after the first one is gone, and a file changed on disk
// is read again.
TEST(TextRasterizer, RasterizersOfOneFontFileDrawTheSameAndFollowAChangedFile) {
    TempDir root;
    const fs::path font = install_font(root, "fonts/ui.ttf");
    TextRasterRequest request;
    request.text = "Shared glyphs 42";
    request.pixel_height = 22;
    // Held by pointer so that it can be destroyed at a chosen point while the second rasterizer
    // lives on.
    auto first = std::make_unique<TextRasterizer>(font_config(root.path(), "fonts/ui.ttf"));
    const TextRasterResult alone = first->rasterize(request);
    ASSERT_NE(alone.raster, nullptr) << alone.error_message;
    // Constructed while first is still alive, so there are loaded bytes to share. The reset that
    // follows leaves second to keep them alive; with the two steps swapped, this would only test a
    // plain reload.
    TextRasterizer second(font_config(root.path(), "fonts/ui.ttf"));
    first.reset();
    const TextRasterResult shared = second.rasterize(request);
    ASSERT_NE(shared.raster, nullptr) << shared.error_message;
    EXPECT_EQ(shared.raster->bitmap.pixels, alone.raster->bitmap.pixels);
    EXPECT_EQ(shared.raster->metrics.advance_width, alone.raster->metrics.advance_width);
    EXPECT_EQ(second.font_fingerprint(), testing::reference_fnv1a(read_file(font)));

    // Another font's bytes at the same path, while the second still holds
    // the first font's.
    root.write("fonts/ui.ttf", std::string_view("not the font any more"));
    // A new rasterizer has to notice the changed file and not reuse the bytes that second still
    // holds. The failure in FreeType shows that the new content was read.
    const TextRasterizer changed(font_config(root.path(), "fonts/ui.ttf"));
    EXPECT_FALSE(changed.ready());
    EXPECT_THAT(std::string(changed.initialization_error()),
                ::testing::StartsWith("FT_New_Memory_Face failed"));
    // second has not drawn this text before, so it can't answer from its cache and has to draw
    // from the font bytes it holds.
    const TextRasterResult after = second.rasterize(testing::request("after the change", 20));
    ASSERT_NE(after.raster, nullptr) << after.error_message;
    EXPECT_GT(after.raster->metrics.ink_width, 0);
}

TEST(TextRasterizer, MovingLeavesTheSourceEmpty) {
    TempDir root;
    install_font(root, "fonts/ui.ttf");
    TextRasterizer source(font_config(root.path(), "fonts/ui.ttf"));
    ASSERT_TRUE(source.ready());
    const std::uint64_t fingerprint = source.font_fingerprint();
    // Drawing before the move puts an entry in the cache; the target is later asked for the same
    // request to show that it received that entry.
    const auto first = source.rasterize(testing::request("moved", 20));
    ASSERT_NE(first.raster, nullptr);

    TextRasterizer target(std::move(source));
    // The moved-from state is what is under test here.
    EXPECT_FALSE(source.ready());
    // Requests on a rasterizer whose setup failed return this code too, so the message is what
    // marks a moved-from object.
    EXPECT_EQ(source.initialization_error_code(), TextErrorCode::not_ready);
    EXPECT_EQ(source.initialization_error(), "text rasterizer was moved from");
    EXPECT_EQ(source.font_asset_id(), "");
    EXPECT_EQ(source.font_fingerprint(), 0u);
    const TextCacheStats empty = source.cache_stats();
    EXPECT_EQ(empty.hits + empty.misses + empty.entries + empty.bytes, 0u);
    const TextRasterResult refused = source.rasterize(testing::request("moved", 20));
    EXPECT_EQ(refused.error, TextErrorCode::not_ready);
    EXPECT_EQ(refused.error_message, "text rasterizer was moved from");
    EXPECT_EQ(refused.raster, nullptr);
    const TextCacheKey no_key = source.cache_key(testing::request("moved", 20));
    EXPECT_FALSE(no_key.value.has_value());
    EXPECT_EQ(no_key.error, TextErrorCode::not_ready);
    EXPECT_EQ(no_key.error_message, "text rasterizer was moved from");
    EXPECT_FALSE(source.supports_text("a", TextCase::preserve));
    source.clear_cache();  // harmless

    // The target took the cache with it.
    ASSERT_TRUE(target.ready());
    EXPECT_EQ(target.font_fingerprint(), fingerprint);
    const auto again = target.rasterize(testing::request("moved", 20));
    EXPECT_TRUE(again.cache_hit);
    // This compares pointers: the hit returns the same raster object, not an equal copy.
    EXPECT_EQ(again.raster, first.raster);

    // Move assignment drops the target's own rasterizer; self-move keeps it.
    install_font(root, "fonts/other.ttf");
    // Both files hold the same bytes, so the id, not the fingerprint, tells the two rasterizers
    // apart after the assignment.
    TextRasterizer other(font_config(root.path(), "fonts/other.ttf"));
    other = std::move(target);
    EXPECT_EQ(other.font_asset_id(), "fonts/ui.ttf");
    TextRasterizer& alias = other;
    other = std::move(alias);
    EXPECT_TRUE(other.ready());
    EXPECT_EQ(other.font_asset_id(), "fonts/ui.ttf");
    // Rasters handed out outlive their rasterizer.
    { TextRasterizer gone(std::move(other)); }
    // The last rasterizer is gone by now, and the result held since before the first move still
    // keeps the raster alive.
    EXPECT_EQ(first.raster->text, "moved");
}

}  // namespace
}  // namespace quarrion::text
