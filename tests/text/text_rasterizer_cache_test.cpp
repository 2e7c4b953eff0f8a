/*
 * Pins down the raster cache through what callers can observe: key text and hash, refused
 * requests, hits and misses, eviction by count and by bytes, clearing, and use from several
 * threads. The fixture gives each test its own temporary folder with one font installed, and the
 * tests build rasterizers on it with the limits they need. Expected hashes come from a separate
 * reference function and expected byte totals are rebuilt from the returned results. The counter
 * checks depend on the exact order of the rasterize calls before them, so an extra request shifts
 * the later numbers.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/text/font_fixture.h"
#include "text/text_rasterizer.h"

namespace quarrion::text {
namespace {

using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using testing::font_config;
using testing::install_font;
using testing::reference_fnv1a;
using testing::request;

// The buffer holds sixteen digits and the terminator. Zero padding keeps the width fixed, so 0xab
// becomes "00000000000000ab", the form the fingerprint has in the key text.
std::string hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// An entry is charged for its pixels, its stored text and its key text. The key lives in the
// result rather than in the raster, hence the whole result as parameter; the raster must not be
// null.
std::uint64_t cost_of(const TextRasterResult& result) {
    return result.raster->bitmap.pixels.size() + result.raster->text.size() +
           result.cache_key.size();
}

class TextRasterCache : public ::testing::Test {
protected:
    // Declared before the font because members are initialised in order and install_font writes
    // into this folder.
    TempDir root;
    std::filesystem::path font = install_font(root, "fonts/ui.ttf");

    // Sets the two cache limits and leaves the rest as font_config gives them. Zero entries turns
    // the cache off, and the tests that want no eviction pass 256 entries and 32 MiB.
    TextRasterizer make(std::uint64_t entries, std::uint64_t bytes) {
        TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
        config.max_cache_entries = entries;
        config.max_cache_bytes = bytes;
        return TextRasterizer(config);
    }
};

TEST_F(TextRasterCache, KeyTextNamesEverythingThatChangesPixels) {
    // The 18 is the default pixel height, which must show up in the key of the request that names
    // no height.
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf", 18);
    // Built before the flag below changes, so the two rasterizers differ in their missing-glyph
    // rule and nothing else.
    const TextRasterizer notdef(config);
    config.missing_glyphs_as_notdef = false;
    const TextRasterizer reject(config);
    ASSERT_TRUE(notdef.ready() && reject.ready());
    // The fingerprint is a hash of the font file's bytes, so another font stored under the same
    // name leads to other keys.
    const std::string fingerprint = hex16(reference_fnv1a(read_file(font)));
    // These opening lines are common to the four cases, since both rasterizers use the same font
    // file.
    const std::string head =
        "quarrion-text-v3-retail-ftgl\nfont=fonts/ui.ttf\nfingerprint=" + fingerprint + "\n";

    struct Case {
        const TextRasterizer* rasterizer;
        TextRasterRequest request;
        std::string key;
    };
    TextRasterRequest defaulted;
    defaulted.text = "Play";
    // Keys hold the text after normalisation, and the byte count describes that form. In the third
    // case five bytes go in: y with diaeresis (2), a no-break space (2) and x (1). Upper-casing
    // and the plain space leave C5 B8, 20 and 58, so the key says utf8-bytes=4. The empty text is
    // valid too and ends the key right after its count line.
    const Case cases[] = {
        {&notdef, defaulted,
         head + "pixel-height=18\ncase=preserve\nrender=normal\nmissing-glyphs=notdef\n"
                "utf8-bytes=4\nPlay"},
        {&notdef, request("Play", 32, true, TextCase::ascii_upper),
         head + "pixel-height=32\ncase=ascii-upper\nrender=ftgl-outside-stroke-140\n"
                "missing-glyphs=notdef\nutf8-bytes=4\nPLAY"},
        {&reject, request("\xC3\xBF\xC2\xA0x", 7, false, TextCase::unicode_upper),
         head + "pixel-height=7\ncase=unicode-upper\nrender=normal\nmissing-glyphs=reject\n"
                "utf8-bytes=4\n\xC5\xB8 X"},
        {&notdef, request("", 256),
         head + "pixel-height=256\ncase=preserve\nrender=normal\nmissing-glyphs=notdef\n"
                "utf8-bytes=0\n"},
    };
    for (const Case& c : cases) {
        const TextCacheKey key = c.rasterizer->cache_key(c.request);
        ASSERT_TRUE(key.value.has_value()) << key.error_message;
        EXPECT_EQ(key.error, TextErrorCode::none);
        EXPECT_EQ(key.error_message, "");
        EXPECT_EQ(key.value->text, c.key);
        EXPECT_EQ(key.value->hash, reference_fnv1a(c.key));
    }
}

TEST_F(TextRasterCache, RefusesRequestsWithExactMessages) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    // The limits are small so that the cases can sit exactly on them and one step beyond.
    config.max_utf8_bytes = 4;
    config.max_pixel_height = 64;
    const TextRasterizer rasterizer(config);
    ASSERT_TRUE(rasterizer.ready());
    struct Case {
        TextRasterRequest request;
        TextErrorCode code;
        std::string message;
    };
    const std::string breaks = "single-line text rasterization does not accept line breaks";
    // Limits are inclusive: four bytes and height 64 pass, five bytes and height 65 do not. Two
    // dotless i and a plain i would shrink to three bytes, yet the five that came in are what
    // counts. The position in the UTF-8 message counts from zero and names the start of the broken
    // sequence, so the "a" is byte 0 and the cut-off character byte 1.
    const Case cases[] = {
        {request("abcd", 20), TextErrorCode::none, ""},
        {request("abcde", 20), TextErrorCode::limit_exceeded,
         "UTF-8 input exceeds the configured byte limit"},
        // Measured before normalisation: two dotless i (4 bytes) become "II".
        {request("\xC4\xB1\xC4\xB1", 20, false, TextCase::unicode_upper), TextErrorCode::none, ""},
        {request("\xC4\xB1\xC4\xB1i", 20, false, TextCase::unicode_upper),
         TextErrorCode::limit_exceeded, "UTF-8 input exceeds the configured byte limit"},
        {request("a", 0), TextErrorCode::limit_exceeded,
         "requested font pixel height is outside configured limits"},
        {request("a", 64), TextErrorCode::none, ""},
        {request("a", 65), TextErrorCode::limit_exceeded,
         "requested font pixel height is outside configured limits"},
        {request("a\xE2\x82", 20), TextErrorCode::invalid_utf8,
         "truncated UTF-8 sequence at byte 1"},
        {request("a\nb", 20), TextErrorCode::multiline_text, breaks},
        {request("a\r", 20), TextErrorCode::multiline_text, breaks},
        // Length beats a bad pixel height, which beats bad UTF-8.
        {request("\x80\x80\x80\x80\x80", 0), TextErrorCode::limit_exceeded,
         "UTF-8 input exceeds the configured byte limit"},
        {request("\x80", 0), TextErrorCode::limit_exceeded,
         "requested font pixel height is outside configured limits"},
    };
    // A second rasterizer that receives the refused requests alone, so that its counters can be
    // checked as a whole after the loop.
    TextRasterizer drawing(config);
    for (const Case& c : cases) {
        const TextCacheKey key = rasterizer.cache_key(c.request);
        EXPECT_EQ(key.error, c.code) << c.request.text;
        EXPECT_EQ(key.error_message, c.message) << c.request.text;
        EXPECT_EQ(key.value.has_value(), c.code == TextErrorCode::none);
        // Accepted cases must stop here: drawing one would count a miss and break the zero total
        // below.
        if (c.code == TextErrorCode::none) continue;
        // A request refused while building the key changes no counter.
        const TextRasterResult result = drawing.rasterize(c.request);
        EXPECT_EQ(result.error, c.code);
        EXPECT_EQ(result.error_message, c.message);
        EXPECT_EQ(result.raster, nullptr);
        EXPECT_EQ(result.cache_key, "");
        EXPECT_EQ(result.cache_key_hash, 0u);
        EXPECT_FALSE(result.cache_hit);
    }
    const TextCacheStats stats = drawing.cache_stats();
    EXPECT_EQ(stats.hits + stats.misses + stats.entries + stats.bytes, 0u);
}

TEST_F(TextRasterCache, EqualAndDifferentKeys) {
    install_font(root, "fonts/serif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    const TextRasterizer ui(font_config(root.path(), "fonts/ui.ttf", 20));
    const TextRasterizer serif(font_config(root.path(), "fonts/serif.ttf", 20));
    ASSERT_TRUE(ui.ready() && serif.ready());
    // value() throws when a key was refused, so a broken request fails the test instead of
    // comparing two empty texts.
    const auto key = [](const TextRasterizer& r, const TextRasterRequest& q) {
        return r.cache_key(q).value.value().text;
    };
    TextRasterRequest defaulted;
    defaulted.text = "Ready";
    const TextRasterRequest base = request("Ready", 20);
    EXPECT_EQ(key(ui, defaulted), key(ui, base));  // default height = explicit default
    // The no-break space becomes a plain one even with the case preserved. The literal is split so
    // that the B is not read as part of the hex escape.
    EXPECT_EQ(key(ui, request("A\xC2\xA0"
                              "B",
                              20)),
              key(ui, request("A B", 20)));
    // The key holds the mapped text, so spellings that differ before upper-casing share an entry.
    EXPECT_EQ(key(ui, request("ready", 20, false, TextCase::ascii_upper)),
              key(ui, request("READY", 20, false, TextCase::ascii_upper)));
    // From here each pair changes one setting of the base request: height, case, stroke, then the
    // font. Every one of them must lead to a separate entry.
    EXPECT_NE(key(ui, base), key(ui, request("Ready", 21)));
    EXPECT_NE(key(ui, base), key(ui, request("Ready", 20, false, TextCase::ascii_upper)));
    EXPECT_NE(key(ui, base), key(ui, request("Ready", 20, true)));
    EXPECT_NE(key(ui, base), key(serif, base));
}

TEST_F(TextRasterCache, ASecondRequestSharesTheCachedRaster) {
    TextRasterizer rasterizer = make(256, 32ull << 20);
    ASSERT_TRUE(rasterizer.ready());
    const TextRasterResult first = rasterizer.rasterize(request("Join server", 24));
    ASSERT_NE(first.raster, nullptr) << first.error_message;
    EXPECT_FALSE(first.cache_hit);
    EXPECT_EQ(first.error, TextErrorCode::none);
    EXPECT_EQ(first.cache_key_hash, reference_fnv1a(first.cache_key));
    // A no-break space asks for the same raster.
    const TextRasterResult second = rasterizer.rasterize(request("Join\xC2\xA0server", 24));
    EXPECT_TRUE(second.cache_hit);
    // Compares pointers: a hit hands out the very object that the first call returned, not an
    // equal copy.
    EXPECT_EQ(second.raster, first.raster);
    EXPECT_EQ(second.cache_key, first.cache_key);
    EXPECT_EQ(second.cache_key_hash, first.cache_key_hash);
    const TextCacheStats stats = rasterizer.cache_stats();
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.entries, 1u);
    // The entry is charged once, however often it is asked for.
    EXPECT_EQ(stats.bytes, cost_of(first));
}

TEST_F(TextRasterCache, ZeroEntriesTurnsTheCacheOff) {
    TextRasterizer rasterizer = make(0, 0);
    ASSERT_TRUE(rasterizer.ready());
    const auto a = rasterizer.rasterize(request("Same", 20));
    const auto b = rasterizer.rasterize(request("Same", 20));
    ASSERT_NE(a.raster, nullptr);
    EXPECT_FALSE(b.cache_hit);
    // Both results are still held here, so different pointers prove two separate draws; a raster
    // already freed could have lent its address to the next one.
    EXPECT_NE(a.raster, b.raster);
    EXPECT_EQ(a.raster->bitmap.pixels, b.raster->bitmap.pixels);
    const TextCacheStats stats = rasterizer.cache_stats();
    EXPECT_EQ(stats.misses, 2u);
    EXPECT_EQ(stats.hits, 0u);
    EXPECT_EQ(stats.entries, 0u);
    EXPECT_EQ(stats.bytes, 0u);
}

TEST_F(TextRasterCache, EvictsTheLeastRecentlyUsedByCount) {
    // With room for one, the second text pushes out the first.
    TextRasterizer one = make(1, 32ull << 20);
    ASSERT_NE(one.rasterize(request("first", 20)).raster, nullptr);
    ASSERT_NE(one.rasterize(request("second", 20)).raster, nullptr);
    TextCacheStats stats = one.cache_stats();
    EXPECT_EQ(stats.evictions, 1u);
    EXPECT_EQ(stats.entries, 1u);

    // With room for two, a hit refreshes its entry: A, B, A, C evicts B.
    TextRasterizer two = make(2, 32ull << 20);
    const auto a = two.rasterize(request("alpha", 20));
    two.rasterize(request("bravo", 20));
    // This hit moves alpha ahead of bravo, which leaves bravo as the oldest entry when charlie
    // arrives.
    EXPECT_TRUE(two.rasterize(request("alpha", 20)).cache_hit);
    two.rasterize(request("charlie", 20));
    // Read before the checks below, whose own requests change the counters again.
    stats = two.cache_stats();
    EXPECT_EQ(stats.evictions, 1u);
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_TRUE(two.rasterize(request("alpha", 20)).cache_hit);
    EXPECT_TRUE(two.rasterize(request("charlie", 20)).cache_hit);
    // Bravo has to be asked for last. Its miss stores it again and pushes out alpha, the older of
    // the two entries by then, so an earlier request would spoil the hits above.
    EXPECT_FALSE(two.rasterize(request("bravo", 20)).cache_hit);
    // Evicted rasters stay valid for whoever holds them.
    EXPECT_EQ(a.raster->text, "alpha");
}

TEST_F(TextRasterCache, EvictsByBytesAndSkipsRastersAboveTheBudget) {
    // Measure the costs on an unbounded rasterizer first.
    TextRasterizer probe = make(256, 32ull << 20);
    const auto a = probe.rasterize(request("Alpha", 30));
    const auto b = probe.rasterize(request("Bravo", 30));
    const auto c = probe.rasterize(request("Charlie", 30));
    const auto huge = probe.rasterize(request("A much longer line of text", 60));
    ASSERT_TRUE(a.raster && b.raster && c.raster && huge.raster);
    EXPECT_EQ(probe.cache_stats().bytes, cost_of(a) + cost_of(b) + cost_of(c) + cost_of(huge));

    // One byte less than the three short texts need together, so any two fit and the third forces
    // one out. The check below makes sure that the long text exceeds the budget on its own, which
    // the last part relies on.
    const std::uint64_t budget = cost_of(a) + cost_of(b) + cost_of(c) - 1;
    ASSERT_GT(cost_of(huge), budget);
    // 256 entries are far more than this test stores, so bytes alone decide what is evicted.
    TextRasterizer bounded = make(256, budget);
    bounded.rasterize(request("Alpha", 30));
    bounded.rasterize(request("Bravo", 30));
    TextCacheStats stats = bounded.cache_stats();
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_EQ(stats.bytes, cost_of(a) + cost_of(b));

    // One byte short of room for all three: the oldest goes.
    bounded.rasterize(request("Charlie", 30));
    stats = bounded.cache_stats();
    EXPECT_EQ(stats.evictions, 1u);
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_EQ(stats.bytes, cost_of(b) + cost_of(c));
    // The cache holds Bravo and Charlie. Storing Alpha again would bring the total to budget + 1,
    // so one eviction is enough, and Bravo is the oldest.
    EXPECT_FALSE(bounded.rasterize(request("Alpha", 30)).cache_hit);  // evicts Bravo
    stats = bounded.cache_stats();
    EXPECT_EQ(stats.evictions, 2u);
    EXPECT_EQ(stats.bytes, cost_of(c) + cost_of(a));

    // Above the whole budget: returned, not cached, nothing evicted.
    const auto big = bounded.rasterize(request("A much longer line of text", 60));
    ASSERT_NE(big.raster, nullptr);
    EXPECT_EQ(big.raster->bitmap.pixels, huge.raster->bitmap.pixels);
    stats = bounded.cache_stats();
    EXPECT_EQ(stats.evictions, 2u);
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_EQ(stats.bytes, cost_of(c) + cost_of(a));
    // A second request still misses, because the first one stored nothing.
    EXPECT_FALSE(bounded.rasterize(request("A much longer line of text", 60)).cache_hit);
}

TEST_F(TextRasterCache, FailedRasterisationCountsAMissAndIsNeverCached) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    // 64 bytes are sixteen pixels of four bytes, far fewer than this text needs at height 30.
    config.max_bitmap_bytes = 64;
    TextRasterizer rasterizer(config);
    // The second round shows that the failure was not stored: it must go through drawing again and
    // count another miss.
    for (int i = 0; i < 2; ++i) {
        const TextRasterResult result = rasterizer.rasterize(request("Too wide", 30));
        EXPECT_EQ(result.error, TextErrorCode::limit_exceeded);
        EXPECT_EQ(result.error_message, "rasterized bitmap exceeds configured byte limit");
        EXPECT_EQ(result.raster, nullptr);
        EXPECT_FALSE(result.cache_key.empty());  // the key was built
        // Unlike a request refused while its key is built, this one fails later, so the result
        // carries key and hash along with the error.
        EXPECT_EQ(result.cache_key_hash, reference_fnv1a(result.cache_key));
    }
    const TextCacheStats stats = rasterizer.cache_stats();
    EXPECT_EQ(stats.misses, 2u);
    EXPECT_EQ(stats.entries, 0u);
    EXPECT_EQ(stats.bytes, 0u);
}

TEST_F(TextRasterCache, ClearingKeepsTheCounters) {
    // With room for one entry, the three requests below are a miss, a hit, and a miss that evicts
    // "one". That gives the two misses, one hit and one eviction expected after clearing.
    TextRasterizer rasterizer = make(1, 32ull << 20);
    const auto kept = rasterizer.rasterize(request("one", 20));
    rasterizer.rasterize(request("one", 20));
    rasterizer.rasterize(request("two", 20));
    rasterizer.clear_cache();
    TextCacheStats stats = rasterizer.cache_stats();
    EXPECT_EQ(stats.entries, 0u);
    EXPECT_EQ(stats.bytes, 0u);
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses, 2u);
    // Still one: the entry for "two" that clearing dropped does not count as an eviction.
    EXPECT_EQ(stats.evictions, 1u);
    // Its entry was evicted before the clear; the shared pointer held here keeps the raster alive.
    EXPECT_EQ(kept.raster->text, "one");
    EXPECT_FALSE(rasterizer.rasterize(request("two", 20)).cache_hit);
    stats = rasterizer.cache_stats();
    EXPECT_EQ(stats.misses, 3u);
    EXPECT_EQ(stats.evictions, 1u);  // the list was empty, nothing to evict
}

TEST_F(TextRasterCache, AFontIdWithLineBreaksCannotChangeWhatIsDrawn) {
    // The key text names the font first; a file name that looks like a later
    // part of the key must not decide the text that a miss draws.
    const std::string odd = "fonts/odd\nutf8-bytes=1\nX.ttf";
    install_font(root, odd);
    TextRasterizer rasterizer(font_config(root.path(), odd));
    ASSERT_TRUE(rasterizer.ready()) << rasterizer.initialization_error();
    EXPECT_EQ(rasterizer.font_asset_id(), odd);
    const TextRasterResult result = rasterizer.rasterize(request("Hello", 20));
    ASSERT_NE(result.raster, nullptr) << result.error_message;
    EXPECT_EQ(result.raster->text, "Hello");
    EXPECT_EQ(result.raster->metrics.glyph_count, 5u);
    TextRasterizer plain = make(256, 32ull << 20);
    // The same font bytes under an ordinary name must give the same pixels, so the odd name
    // affects the key but not the drawing.
    EXPECT_EQ(result.raster->bitmap.pixels,
              plain.rasterize(request("Hello", 20)).raster->bitmap.pixels);
    EXPECT_TRUE(rasterizer.rasterize(request("Hello", 20)).cache_hit);
}

TEST_F(TextRasterCache, ConcurrentRequestsMatchSerialOnes) {
    install_font(root, "fonts/cjk.ttc", testing::cjk_font_source);
    TextRasterizer latin = make(256, 32ull << 20);
    TextRasterizer cjk(font_config(root.path(), "fonts/cjk.ttc"));
    ASSERT_TRUE(latin.ready() && cjk.ready()) << cjk.initialization_error();

    std::vector<TextRasterRequest> requests;
    // Forty different texts at heights 14 to 33, every third one stroked. No two share a key,
    // which the miss count at the end depends on.
    for (int i = 0; i < 40; ++i) {
        requests.push_back(
            request("Player " + std::to_string(i) + " joined", 14 + i % 20, i % 3 == 0));
    }
    // Serial reference rasters, from rasterizers of their own.
    TextRasterizer latin_ref = make(0, 0);
    TextRasterizer cjk_ref(font_config(root.path(), "fonts/cjk.ttc"));
    std::vector<std::vector<std::uint8_t>> latin_pixels, cjk_pixels;
    // All reference pixels are ready before the first thread starts, and the threads only read
    // them.
    for (const auto& r : requests) {
        latin_pixels.push_back(latin_ref.rasterize(r).raster->bitmap.pixels);
        cjk_pixels.push_back(cjk_ref.rasterize(r).raster->bitmap.pixels);
    }

    constexpr int thread_count = 8;
    constexpr int rounds = 3;
    // One slot per thread, so the counts need no lock; the main thread reads them after the joins.
    // The vector keeps its size while the threads run.
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop changes it while threads start. What is captured
        // by reference outlives the threads, as they are joined below.
        threads.emplace_back([&, t] {
            // Even threads use one font and odd threads the other, so four threads compete for
            // each rasterizer.
            TextRasterizer& mine = t % 2 == 0 ? latin : cjk;
            const auto& expected = t % 2 == 0 ? latin_pixels : cjk_pixels;
            for (int round = 0; round < rounds; ++round) {
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    // Every thread begins seven requests after the previous one and wraps round:
                    // thread 3 runs 21 to 39, then 0 to 20. Different requests thus overlap in
                    // time, while each round still covers all forty.
                    const std::size_t at = (i + t * 7) % requests.size();
                    const TextRasterResult result = mine.rasterize(requests[at]);
                    if (!result.raster || result.raster->bitmap.pixels != expected[at])
                        ++mismatches[t];
                    TextRasterizer* const fonts[] = {&latin, &cjk};
                    // Choosing a font runs alongside the drawing and must keep skipping the first
                    // font, which cannot serve this character.
                    if (select_text_font(fonts, "\xE6\xBC\xA2", TextCase::preserve) != &cjk)
                        ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Four threads, three rounds and forty requests make 480 per font, of which 40 are misses and
    // 440 hits. The reference rasterizers are separate objects and do not add to these counters.
    const std::uint64_t per_font = std::uint64_t{thread_count / 2} * rounds * requests.size();
    for (const TextRasterizer* r : {&latin, &cjk}) {
        const TextCacheStats stats = r->cache_stats();
        EXPECT_EQ(stats.hits + stats.misses, per_font);
        EXPECT_EQ(stats.misses, requests.size());  // one request per text ever drew it
        EXPECT_EQ(stats.entries, requests.size());
    }
}

}  // namespace
}  // namespace quarrion::text
