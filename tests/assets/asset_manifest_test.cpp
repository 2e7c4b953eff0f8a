/*
 * Checks which JSON texts the manifest loader accepts and which message each refusal gives. Most
 * tests start from one small valid document, change it, write it to a temporary file and load that
 * file. A result carries either a manifest or an error, and both sides are checked. Refusals by
 * the loader's own rules are compared word for word, while failures raised by the JSON library are
 * matched by a common prefix and a fragment.
 */
#include "assets/asset_manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using nlohmann::json;
using quarrion::assets::AssetManifestLoadResult;
using quarrion::assets::load_asset_manifest;
using quarrion::testing::TempDir;

namespace {

// Any 64 hex digits will do as digests here, since the loader reads just the manifest and the
// listed files do not exist.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

json entry(const std::string& path, std::uint64_t size, const std::string& sha256) {
    return {{"path", path}, {"size", size}, {"sha256", sha256}};
}

// The totals must agree with the entries: two files, and 10 + 20 = 30 bytes. The refusal cases
// rely on this, because a change to one field is then what the expected message is about. Anyone
// who adds an entry has to adjust file_count and total_bytes too.
json valid_document() {
    return {{"schema", 1},
            {"file_count", 2},
            {"total_bytes", 30},
            {"files",
             json::array({entry("maps/a.vxl", 10, digest_a), entry("kv6/b.kv6", 20, digest_b)})}};
}

// Every call writes the same file name, so a table of cases can share one temporary folder.
AssetManifestLoadResult load_text(const TempDir& temp, const std::string& text) {
    return load_asset_manifest(temp.write("asset-manifest.json", text));
}

}  // namespace

TEST(AssetManifest, LoadsEntriesInOrder) {
    TempDir temp;
    json document = valid_document();
    document["files"][1]["sha256"] = std::string(64, 'B');  // stored lower-cased
    document["extra"] = "ignored";
    document["files"][0]["comment"] = "ignored too";
    // The loader stops at the end of the first JSON value, so text after it does not make the load
    // fail.
    const AssetManifestLoadResult loaded =
        load_text(temp, document.dump() + "\n trailing text is ignored");
    ASSERT_TRUE(loaded.manifest.has_value()) << loaded.error;
    EXPECT_TRUE(loaded.error.empty());
    ASSERT_EQ(loaded.manifest->files.size(), 2u);
    EXPECT_EQ(loaded.manifest->files[0].path, fs::path("maps/a.vxl"));
    EXPECT_EQ(loaded.manifest->files[0].size, 10u);
    EXPECT_EQ(loaded.manifest->files[0].sha256, digest_a);
    EXPECT_EQ(loaded.manifest->files[1].path, fs::path("kv6/b.kv6"));
    EXPECT_EQ(loaded.manifest->files[1].sha256, digest_b);
    EXPECT_EQ(loaded.manifest->total_bytes, 30u);
}

TEST(AssetManifest, AcceptsBomEmptyListDoubledSeparatorAndZeroSize) {
    TempDir temp;
    struct Case {
        const char* name;
        std::string text;
        std::size_t entries;
    };
    // A doubled slash is taken as one separator, unlike the dot, dot-dot and trailing-slash paths
    // that are refused further down.
    json doubled = valid_document();
    doubled["files"][0]["path"] = "maps//a.vxl";
    json zero = {{"schema", 1},
                 {"file_count", 1},
                 {"total_bytes", 0},
                 {"files", json::array({entry("empty.bin", 0, digest_a)})}};
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBF" + valid_document().dump(), 2},
        {"empty", R"({"schema":1,"files":[],"file_count":0,"total_bytes":0})", 0},
        {"doubled separator", doubled.dump(), 2},
        {"zero size", zero.dump(), 1},
    };
    for (const Case& c : cases) {
        const AssetManifestLoadResult loaded = load_text(temp, c.text);
        ASSERT_TRUE(loaded.manifest.has_value()) << c.name << ": " << loaded.error;
        EXPECT_EQ(loaded.manifest->files.size(), c.entries) << c.name;
    }
}

TEST(AssetManifest, RefusalsCarryTheirMessages) {
    // The schema text also covers the other top-level fields: a missing or mistyped file list,
    // count or total gives the same message. Inside an entry, a wrong JSON type is malformed,
    // while a bad digest or a sum too large for 64 bits is invalid.
    const std::string schema = "asset manifest has an unsupported or malformed schema";
    const std::string count = "asset manifest file count is inconsistent";
    const std::string malformed = "asset manifest contains a malformed file entry";
    const std::string invalid = "asset manifest contains invalid size or hash data";
    const std::string total = "asset manifest total byte count is inconsistent";

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;
    };
    // Numbers must be JSON integers: 2.0 as the count is refused although it equals 2, and so are
    // true and 1.5 as the schema, which a plain conversion to an integer would turn into 1. In the
    // NUL case the length 15 is passed explicitly, 10 + 1 + 4 bytes, because a string built from
    // the literal alone would end at the NUL.
    const Case cases[] = {
        {"array at top", [](json& d) { d = json::array({1}); }, schema},
        {"no schema", [](json& d) { d.erase("schema"); }, schema},
        {"schema 2", [](json& d) { d["schema"] = 2; }, schema},
        {"schema 1.5", [](json& d) { d["schema"] = 1.5; }, schema},
        {"schema true", [](json& d) { d["schema"] = true; }, schema},
        {"schema 2^32+1", [](json& d) { d["schema"] = 4294967297ull; },
         schema},  // no truncation to 1
        {"schema -1", [](json& d) { d["schema"] = -1; }, schema},
        {"files missing", [](json& d) { d.erase("files"); }, schema},
        {"files object", [](json& d) { d["files"] = json::object(); }, schema},
        {"negative count", [](json& d) { d["file_count"] = -2; }, schema},
        {"fractional count", [](json& d) { d["file_count"] = 2.0; }, schema},
        {"no total", [](json& d) { d.erase("total_bytes"); }, schema},
        {"total as text", [](json& d) { d["total_bytes"] = "30"; }, schema},
        {"count too small", [](json& d) { d["file_count"] = 1; }, count},
        {"entry not object", [](json& d) { d["files"][0] = "maps/a.vxl"; }, malformed},
        {"path number", [](json& d) { d["files"][0]["path"] = 5; }, malformed},
        {"size fraction", [](json& d) { d["files"][0]["size"] = 10.0; }, malformed},
        {"size negative", [](json& d) { d["files"][0]["size"] = -10; }, malformed},
        {"no sha256", [](json& d) { d["files"][0].erase("sha256"); }, malformed},
        {"backslash", [](json& d) { d["files"][0]["path"] = "maps\\a.vxl"; },
         "asset manifest contains an unsafe path: maps\\a.vxl"},
        {"empty path", [](json& d) { d["files"][0]["path"] = ""; },
         "asset manifest contains an unsafe path: "},
        {"absolute", [](json& d) { d["files"][0]["path"] = "/etc/passwd"; },
         "asset manifest contains an unsafe path: /etc/passwd"},
        {"dot dot", [](json& d) { d["files"][0]["path"] = "maps/../../a"; },
         "asset manifest contains an unsafe path: maps/../../a"},
        {"dot", [](json& d) { d["files"][0]["path"] = "./a.vxl"; },
         "asset manifest contains an unsafe path: ./a.vxl"},
        {"trailing slash", [](json& d) { d["files"][0]["path"] = "maps/"; },
         "asset manifest contains an unsafe path: maps/"},
        // The file system would see "maps/a.vxl" only.
        {"NUL byte", [](json& d) { d["files"][0]["path"] = std::string("maps/a.vxl\0.txt", 15); },
         std::string("asset manifest contains an unsafe path: ").append("maps/a.vxl\0.txt", 15)},
        {"duplicate", [](json& d) { d["files"][1]["path"] = "MAPS/A.vxl"; },
         "asset manifest contains a case-insensitive duplicate: MAPS/A.vxl"},
        {"short digest", [](json& d) { d["files"][0]["sha256"] = std::string(63, 'a'); }, invalid},
        {"letter after f",
         [](json& d) {
             std::string digest(64, 'a');
             // The length stays 64, so this is caught by the test on characters and not by the one
             // on length.
             digest.back() = 'g';
             d["files"][0]["sha256"] = digest;
         },
         invalid},
        {"sum overflows",
         [](json& d) {
             // UINT64_MAX + 1 wraps to 0 in 64 bits. The expected message is the one for invalid
             // sizes, so the overflow has to be noticed while adding, before the sum is compared
             // with total_bytes.
             d["files"][0]["size"] = UINT64_MAX;
             d["files"][1]["size"] = 1;
         },
         invalid},
        {"total one more", [](json& d) { d["total_bytes"] = 31; }, total},
        // Checks run entry by entry: the first entry's digest fails before
        // the second entry's shape is looked at.
        {"first entry first",
         [](json& d) {
             d["files"][0]["sha256"] = "xyz";
             d["files"][1] = 7;
         },
         invalid},
    };
    TempDir temp;
    for (const Case& c : cases) {
        // A fresh document for each case, so one change does not carry over into the next.
        json document = valid_document();
        c.change(document);
        const AssetManifestLoadResult loaded = load_text(temp, document.dump());
        EXPECT_FALSE(loaded.manifest.has_value()) << c.name;
        EXPECT_EQ(loaded.error, c.expected) << c.name;
    }
}

TEST(AssetManifest, LibraryFailuresNameTheLoad) {
    TempDir temp;
    struct Case {
        const char* name;
        std::string text;
        const char* contains;
    };
    // A schema given as text or null ends in the library's type_error, whereas a boolean or a
    // fraction gets the loader's own schema message. The nested text holds a million brackets, but
    // reading stops at byte 128, where the depth limit is reached.
    const Case cases[] = {
        {"empty file", "", "parse_error"},
        {"cut short", valid_document().dump().substr(0, 40), "parse_error"},
        {"schema as text", R"({"schema":"1","files":[],"file_count":0,"total_bytes":0})",
         "type_error"},
        {"schema null", R"({"schema":null,"files":[],"file_count":0,"total_bytes":0})",
         "type_error"},
        {"nested past the limit", std::string(500'000, '[') + std::string(500'000, ']'),
         "parse error at byte 128: nesting deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        const AssetManifestLoadResult loaded = load_text(temp, c.text);
        EXPECT_FALSE(loaded.manifest.has_value()) << c.name;
        EXPECT_TRUE(loaded.error.starts_with("asset manifest loading failed: "))
            << c.name << ": " << loaded.error;
        EXPECT_NE(loaded.error.find(c.contains), std::string::npos)
            << c.name << ": " << loaded.error;
    }
}

TEST(AssetManifest, UnopenableFileIsNamed) {
    TempDir temp;
    // On Linux a folder can be opened for reading and fails at the first read, so it is a
    // different case from a missing file; both must give the same message.
    const fs::path paths[] = {temp / "missing.json", temp.make_dir("a-folder")};
    for (const fs::path& path : paths) {
        const AssetManifestLoadResult loaded = load_asset_manifest(path);
        EXPECT_FALSE(loaded.manifest.has_value());
        EXPECT_EQ(loaded.error, "cannot open asset manifest: " + path.native());
    }
}

TEST(AssetManifest, EntryLimitIsOneHundredThousand) {
    TempDir temp;
    struct Case {
        std::size_t entries;
        bool accepted;
    };
    // The limit itself and one above it, so a comparison that is off by one fails in one of the
    // two cases.
    const Case cases[] = {{100'000, true}, {100'001, false}};
    for (const Case& c : cases) {
        std::string text = R"({"schema":1,"file_count":)" + std::to_string(c.entries) +
                           R"(,"total_bytes":0,"files":[)";
        // The index keeps the paths distinct, since duplicates are refused, and the zero sizes
        // keep the total at 0.
        for (std::size_t i = 0; i < c.entries; ++i) {
            if (i > 0) text += ',';
            text += R"({"path":"f/)" + std::to_string(i) + R"(","size":0,"sha256":")" + digest_a +
                    "\"}";
        }
        text += "]}";
        const AssetManifestLoadResult loaded = load_text(temp, text);
        EXPECT_EQ(loaded.manifest.has_value(), c.accepted) << c.entries << ": " << loaded.error;
        if (c.accepted) {
            EXPECT_EQ(loaded.manifest->files.size(), c.entries);
        } else {
            // file_count does match the 100,001 entries here, so this message also stands for
            // going over the limit.
            EXPECT_EQ(loaded.error, "asset manifest file count is inconsistent");
        }
    }
}
