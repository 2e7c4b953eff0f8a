/*
 * Exercises the small files that the updater keeps in an install: saved skips and deferrals, the
 * version file and the record of installed components. Tests lay out files in a temporary folder,
 * call a reader or writer, then compare the values or the exact text left on disk. Reading is
 * lenient: malformed content yields defaults, a partial result or nullopt. Writing is strict: text
 * that is not valid UTF-8 is refused with a message, and the file on disk stays as it was.
 */
#include "updater/installation/updater_state.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quarrion::updater {
namespace {

using quarrion::testing::read_file;
using quarrion::testing::TempDir;

// The two maps are the expected result of loading; a row that leaves both empty expects the
// default state.
struct StateCase {
    const char* what;
    std::optional<std::string> file;  // state.json content; none: no file
    std::map<std::string, std::string> skipped;
    std::map<std::string, std::uint32_t> deferrals;
};

// Loading runs through skipped_versions, then the legacy skipped_version, then deferrals, and
// stops at the first value of the wrong kind, keeping what it has so far. With
// "a":"1","b":2,"c":"3" only "a" survives, and the valid legacy and deferral entries after it are
// lost as well. The legacy text is filed under "client" and is used only if the new form is
// absent.
TEST(UpdaterState, LoadTable) {
    // Shapes other than an object are accepted for skipped_versions: an array's entries get their
    // index as the name, and a lone text gets an empty name. Deferral counts may be fractions, cut
    // to 2 from 2.9, or booleans, read as 1 and 0.
    const StateCase cases[] = {
        {"no file", std::nullopt, {}, {}},
        {"not JSON", "{", {}, {}},
        {"array at the top", "[1,2]", {}, {}},
        {"comments are not JSON", "{/*x*/}", {}, {}},
        {"new form wins over legacy",
         R"({"skipped_versions":{"client":"1.3.0"},"skipped_version":"1.2.0"})",
         {{"client", "1.3.0"}},
         {}},
        {"legacy only", R"({"skipped_version":"1.2.0"})", {{"client", "1.2.0"}}, {}},
        {"empty legacy", R"({"skipped_version":""})", {}, {}},
        {"array of texts",
         R"({"skipped_versions":["1.0.0","2.0.0"]})",
         {{"0", "1.0.0"}, {"1", "2.0.0"}},
         {}},
        {"single text", R"({"skipped_versions":"1.0.0"})", {{"", "1.0.0"}}, {}},
        {"bad value stops before legacy and deferrals",
         R"({"skipped_versions":{"a":"1","b":2,"c":"3"},"skipped_version":"9","deferrals":{"x":1}})",
         {{"a", "1"}},
         {}},
        {"deferral kinds",
         R"({"deferrals":{"a":2,"b":2.9,"c":true,"d":false,"e":4294967295}})",
         {},
         {{"a", 2}, {"b", 2}, {"c", 1}, {"d", 0}, {"e", 4294967295u}}},
        {"text ends loading", R"({"deferrals":{"a":1,"b":"2","c":3}})", {}, {{"a", 1}}},
        // Counts outside 32 bits are refused, not wrapped.
        {"negative ends loading", R"({"deferrals":{"a":1,"b":-1,"c":3}})", {}, {{"a", 1}}},
        {"2^32 ends loading", R"({"deferrals":{"a":4294967296}})", {}, {}},
        {"huge fraction ends loading", R"({"deferrals":{"a":1e300}})", {}, {}},
        {"legacy not a text",
         R"({"skipped_versions":{"a":"1"},"skipped_version":5,"deferrals":{"x":1}})",
         {{"a", "1"}},
         {}},
    };
    for (const StateCase& c : cases) {
        // A fresh folder for each row keeps one row's state.json from being read by the next.
        TempDir dir;
        const UpdateLayout layout{dir.path()};
        if (c.file) dir.write("update/state.json", *c.file);
        const UpdaterState state = load_updater_state(layout);
        EXPECT_EQ(state.skipped_versions, c.skipped) << c.what;
        EXPECT_EQ(state.deferrals, c.deferrals) << c.what;
    }
}

TEST(UpdaterState, SaveExactTextAndRoundTrip) {
    TempDir dir;
    // The "install" folder does not exist yet, so the first save also has to create it and the
    // update folder inside it.
    const UpdateLayout layout{dir / "install"};
    std::string error;
    ASSERT_TRUE(save_updater_state(layout, {}, error)) << error;
    // Both keys are written even when their maps are empty, and the text ends without a newline.
    EXPECT_EQ(read_file(layout.state_file()),
              "{\n  \"deferrals\": {},\n  \"skipped_versions\": {}\n}");

    UpdaterState state;
    state.skipped_versions = {{"client", "1.4.0"}, {"\xC3\xA9t\xC3\xA9", "2"}};
    state.deferrals = {{"client@1.5.0", 2}, {"server@1.0.0", 4294967295u}};
    // Plants a legacy file over the first save. The exact text expected below has no
    // skipped_version, so saving must replace the old content and not merge with it.
    dir.write("install/update/state.json", R"({"skipped_version":"0.1"})");
    ASSERT_TRUE(save_updater_state(layout, state, error)) << error;
    EXPECT_EQ(read_file(layout.state_file()),
              "{\n"
              "  \"deferrals\": {\n"
              "    \"client@1.5.0\": 2,\n"
              "    \"server@1.0.0\": 4294967295\n"
              "  },\n"
              "  \"skipped_versions\": {\n"
              "    \"client\": \"1.4.0\",\n"
              "    \"\xC3\xA9t\xC3\xA9\": \"2\"\n"
              "  }\n"
              "}");
    // Loading the saved text must give back both maps, including 4294967295, the largest count
    // that 32 bits hold.
    const UpdaterState loaded = load_updater_state(layout);
    EXPECT_EQ(loaded.skipped_versions, state.skipped_versions);
    EXPECT_EQ(loaded.deferrals, state.deferrals);
}

TEST(UpdaterState, SaveRefusesInvalidUtf8AndKeepsFile) {
    TempDir dir;
    const UpdateLayout layout{dir.path()};
    dir.write("update/state.json", "old");
    UpdaterState state;
    // The byte FF occurs nowhere in valid UTF-8, so this version text cannot be stored as JSON.
    state.skipped_versions["client"] = "1.0\xFF";
    std::string error;
    EXPECT_FALSE(save_updater_state(layout, state, error));
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
    // A refused save must leave the earlier file whole; losing it would also lose the skips and
    // deferrals it held.
    EXPECT_EQ(read_file(layout.state_file()), "old");
}

TEST(UpdaterState, SaveReportsWriteFailure) {
    TempDir dir;
    // With a plain file named "update" in the way, no state.json can be created beneath it, which
    // forces the write to fail.
    dir.write("update", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(save_updater_state(UpdateLayout{dir.path()}, {}, error));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(error.rfind("cannot ", 0), 0u) << error;
}

// Only a JSON integer from 0 to 4294967295 counts. 1e2 equals 100 but is written as a
// floating-point number, so it is refused, and so is true, unlike in the deferral counts. Protocol
// 0 is a real value, so callers must check whether a result is present, not whether it is nonzero.
TEST(VersionFile, ClientProtocol) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {R"({"protocol":168})", 168u},
        {R"({"protocol":0})", 0u},
        {R"({"protocol":4294967295})", 4294967295u},
        {R"({"protocol":4294967296})", std::nullopt},  // refused, not truncated to 0
        {R"({"protocol":-1})", std::nullopt},
        {R"({"protocol":168.5})", std::nullopt},
        {R"({"protocol":1e2})", std::nullopt},
        {R"({"protocol":"168"})", std::nullopt},
        {R"({"protocol":true})", std::nullopt},
        {R"({"version":"1.0.0"})", std::nullopt},
        {R"([168])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        TempDir dir;
        dir.write("quarrion-version.json", text);
        EXPECT_EQ(read_client_protocol(dir.path()), expected) << text;
    }
    TempDir none;
    EXPECT_EQ(read_client_protocol(none.path()), std::nullopt);
}

// An empty version text is treated like a missing one, so a returned version is never empty in
// these cases. A bare JSON text is refused, since the value has to sit in an object.
TEST(VersionFile, InstalledVersion) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"version":"1.2.3"})", "1.2.3"}, {R"({"version":""})", std::nullopt},
        {R"({"version":5})", std::nullopt},  {R"({"protocol":5})", std::nullopt},
        {R"("1.2.3")", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        TempDir dir;
        dir.write("quarrion-version.json", text);
        EXPECT_EQ(read_installed_version(dir.path()), expected) << text;
    }
    TempDir none;
    EXPECT_EQ(read_installed_version(none.path()), std::nullopt);
}

// Sources rank differently by component. For client, the version file's own "version" (1.1.0)
// beats installed.json (1.0.0) and the "7" under components. For the others, installed.json wins
// and components only fills gaps: retail_assets stays 2.0.0 and "extra" is added. For server, the
// VERSION file beats installed.json.
TEST(InstalledVersions, MergeTable) {
    struct Case {
        const char* what;
        std::optional<std::string> installed_json;
        std::optional<std::string> version_json;
        std::optional<std::string> server_version;
        InstalledVersions expected;
    };
    // An entry that is not a text, such as "junk" or "bad", is skipped alone, but a numeric
    // "version" discards the whole version file, including "extra". In VERSION the closing line
    // ends are cut while a tab stays, and a file of only spaces and line ends counts as absent.
    const Case cases[] = {
        {"all three",
         R"({"client":"1.0.0","retail_assets":"2.0.0","junk":5})",
         R"({"version":"1.1.0","components":{"retail_assets":"9","extra":"3","client":"7","bad":1}})",
         "0.5.0\n",
         {{"client", "1.1.0"}, {"extra", "3"}, {"retail_assets", "2.0.0"}, {"server", "0.5.0"}}},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, {}},
        {"version is a number: file contributes nothing",
         R"({"client":"1.0.0"})",
         R"({"version":2,"components":{"extra":"3"}})",
         std::nullopt,
         {{"client", "1.0.0"}}},
        {"empty version keeps installed.json's",
         R"({"client":"1.0.0"})",
         R"({"version":""})",
         std::nullopt,
         {{"client", "1.0.0"}}},
        {"blank VERSION", std::nullopt, std::nullopt, " \r\n \n", {}},
        {"VERSION keeps a tab and leading space",
         std::nullopt,
         std::nullopt,
         " 1.0\t\r\n",
         {{"server", " 1.0\t"}}},
        {"VERSION wins over installed.json",
         R"({"server":"0.1"})",
         std::nullopt,
         "0.2",
         {{"server", "0.2"}}},
        {"installed.json an array", "[\"a\"]", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.installed_json) dir.write("update/installed.json", *c.installed_json);
        if (c.version_json) dir.write("quarrion-version.json", *c.version_json);
        if (c.server_version) dir.write("server/VERSION", *c.server_version);
        EXPECT_EQ(read_installed_versions(dir.path()), c.expected) << c.what;
    }
}

// Recording changes one entry and rewrites the rest, so nested values under "z" survive even
// though they are no versions, and client's 7 is replaced. Content that is not a JSON object is
// dropped and the record starts anew, without an error.
TEST(InstalledVersions, Record) {
    struct Case {
        const char* what;
        std::optional<std::string> before;
        std::string after;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "{\n  \"client\": \"1.2.0\"\n}"},
        {"array is dropped", "[1]", "{\n  \"client\": \"1.2.0\"\n}"},
        {"not JSON is dropped", "{", "{\n  \"client\": \"1.2.0\"\n}"},
        {"others are kept", R"({"z":[1,{"k":null}],"client":7,"a":"x"})",
         "{\n  \"a\": \"x\",\n  \"client\": \"1.2.0\",\n  \"z\": [\n    1,\n    {\n      \"k\": "
         "null\n    }\n  ]\n}"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const UpdateLayout layout{dir.path()};
        if (c.before) dir.write("update/installed.json", *c.before);
        std::string error;
        ASSERT_TRUE(record_installed_version(layout, "client", "1.2.0", error)) << c.what << error;
        EXPECT_EQ(read_file(layout.installed_file()), c.after) << c.what;
    }
    TempDir dir;
    std::string error;
    // C0 80 is an overlong form of the NUL character, which UTF-8 forbids although it has the
    // shape of a two-byte sequence.
    EXPECT_FALSE(record_installed_version(UpdateLayout{dir.path()}, "server", "\xC0\x80", error));
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos);
    // No record existed before, so a refusal must not leave an empty or half-written one behind.
    EXPECT_FALSE(std::filesystem::exists(UpdateLayout{dir.path()}.installed_file()));
}

}  // namespace
}  // namespace quarrion::updater
