// Rasterises 1,000 distinct UI strings of 5-40 characters at 16-48 px (every
// one a cache miss), then the same strings again (every one a hit), and
// prints the mean time per string of each pass; then the same for 20-character
// lines at 24 px, the frontend's typical label. The font is a copy of Debian's
// DejaVu Sans in a temporary asset tree.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "text/text_rasterizer.h"

namespace {

namespace fs = std::filesystem;
using quarrion::text::TextRasterizer;
using quarrion::text::TextRasterizerConfig;
using quarrion::text::TextRasterRequest;
using Clock = std::chrono::steady_clock;

constexpr const char* font_source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A small deterministic generator, so every run draws the same strings.
struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Returns a value from 0 to bound - 1, so bound must not be 0. The state wraps modulo 2^64,
    // and the shift keeps its upper 31 bits because the low bits of such a generator repeat after
    // short periods.
    std::uint32_t next(std::uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((state >> 33) % bound);
    }
};

// The serial and its space come first and random letters fill the rest: serial 42 at length 5
// gives "42 " and two letters. The length must leave room for the whole prefix or strings could
// coincide; the longest here, "999 ", takes 4 of at least 5.
std::string ui_string(Lcg& random, std::size_t length, int serial) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789     :/-";
    std::string text = std::to_string(serial) + " ";  // keeps every string distinct
    // The - 1 keeps the array's terminating zero from being drawn as a letter.
    while (text.size() < length)
        text.push_back(letters[random.next(sizeof letters - 1)]);
    text.resize(length);
    return text;
}

struct PassTimes {
    double miss_us = 0;
    double hit_us = 0;
    bool ok = true;
};

// Expects a rasterizer that has seen none of these requests and a cache that holds them all, since
// pass 0 must miss and pass 1 must hit throughout. The list must not be empty, as the time is
// divided by its size.
PassTimes run(TextRasterizer& rasterizer, const std::vector<TextRasterRequest>& requests) {
    PassTimes times;
    for (int pass = 0; pass < 2; ++pass) {
        const auto start = Clock::now();
        for (const TextRasterRequest& request : requests) {
            const auto result = rasterizer.rasterize(request);
            // One missing raster or one wrong hit flag marks the whole result, but the pass runs
            // on so that the mean still covers every request.
            if (!result.raster || result.cache_hit != (pass == 1)) times.ok = false;
        }
        // The mean per string in microseconds: 50,000 us for 1,000 requests gives 50.
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                          static_cast<double>(requests.size());
        (pass == 0 ? times.miss_us : times.hit_us) = us;
    }
    return times;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "quarrion-text-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path from
    // here on.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "text_raster_bench: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path root = pattern;
    std::error_code ec;
    fs::create_directories(root / "fonts", ec);
    // Also catches a failed create_directories: without the folder the copy fails too, and ec then
    // holds the copy's error.
    fs::copy_file(font_source, root / "fonts/ui.ttf", ec);
    if (ec) {
        std::fprintf(stderr, "text_raster_bench: cannot copy %s: %s\n", font_source,
                     ec.message().c_str());
        // Runs after the message is printed, because it overwrites ec.
        fs::remove_all(root, ec);
        return 1;
    }

    TextRasterizerConfig config;
    config.asset_root = root;
    config.font_asset = "fonts/ui.ttf";
    config.default_pixel_height = 24;
    config.max_cache_entries = 4096;  // room for every string, so the second pass hits
    config.max_cache_bytes = 512ull << 20;

    Lcg random;
    std::vector<TextRasterRequest> mixed;
    for (int i = 0; i < 1000; ++i) {
        TextRasterRequest request;
        // next(36) gives 0 to 35, hence lengths of 5 to 40; next(33) below gives 0 to 32, hence 16
        // to 48 px. An added or removed draw changes every string after it.
        request.text = ui_string(random, 5 + random.next(36), i);
        request.pixel_height = 16 + random.next(33);
        mixed.push_back(request);
    }
    std::vector<TextRasterRequest> labels;
    std::vector<TextRasterRequest> stroked_labels;
    for (int i = 0; i < 1000; ++i) {
        TextRasterRequest request;
        request.text = ui_string(random, 20, i);
        request.pixel_height = 24;
        labels.push_back(request);
        // The same request is stored a second time with only the stroke added, so the last two
        // rows differ by the cost of the stroke.
        request.outside_stroke = true;
        stroked_labels.push_back(request);
    }

    int status = 0;
    struct Row {
        const char* name;
        const std::vector<TextRasterRequest>* requests;
    };
    const Row rows[] = {{"1000 strings, 5-40 chars, 16-48 px", &mixed},
                        {"1000 lines, 20 chars, 24 px", &labels},
                        {"1000 lines, 20 chars, 24 px, outside stroke", &stroked_labels}};
    std::printf("%-46s %14s %14s\n", "workload", "miss us/str", "hit us/str");
    for (const Row& row : rows) {
        // A new rasterizer for each row starts with an empty cache, so no row gets hits from an
        // earlier one or shares its limits.
        TextRasterizer rasterizer(config);
        if (!rasterizer.ready()) {
            std::fprintf(stderr, "text_raster_bench: %s\n",
                         std::string(rasterizer.initialization_error()).c_str());
            status = 1;
            // Leaves the loop and not main, so the temporary folder is still removed.
            break;
        }
        const PassTimes times = run(rasterizer, *row.requests);
        std::printf("%-46s %14.2f %14.3f%s\n", row.name, times.miss_us, times.hit_us,
                    times.ok ? "" : "  (unexpected result)");
        // A row with unexpected results is still printed and the next ones still run, but the exit
        // code reports it.
        if (!times.ok) status = 1;
    }
    fs::remove_all(root, ec);
    return status;
}
