/*
 * Exercises LocalizationCatalog against real JSON files in a temporary directory, given either as
 * one file that holds several locales or as a directory with one file per language. Each test
 * writes its files first, then loads the catalogue and checks lookups, the active locale and the
 * generation counter. A load that fails must leave the former texts, languages and generation in
 * place, so several tests keep using one catalogue after breaking its files. Lookup goes from the
 * active locale to its base language and then to the fallback language.
 */
#include "frontend/localization/localization_catalog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/strings.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

// Builds the one-language form of the file. Both arguments are spliced in without escaping, so
// strings must already be a complete JSON object such as {"A": "one"}.
std::string locale_file(const std::string& code, const std::string& strings) {
    return R"({"schema_version": 1, "locale": ")" + code + R"(", "strings": )" + strings + "}";
}

// A path that does not exist counts as a successful load of nothing: the generation still rises to
// 1, the locale defaults to "en", and a lookup gives an empty result instead of the key.
TEST(LocalizationCatalog, MissingPathIsAnEmptyCatalogue) {
    TempDir dir;
    LocalizationCatalog catalog(dir / "absent.json");
    ASSERT_TRUE(catalog.load());
    EXPECT_EQ(catalog.generation(), 1U);
    EXPECT_FALSE(catalog.lookup("QUIT"));
    EXPECT_EQ(catalog.active_locale(), "en");
    EXPECT_TRUE(catalog.reload_if_changed());

    // An empty path, unlike an absent one, is an error, and the reason is left in last_error().
    LocalizationCatalog unnamed{fs::path{}};
    EXPECT_FALSE(unnamed.load());
    EXPECT_EQ(unnamed.last_error(), "localization path is empty");
}

// One good load comes first, and every later load of the same catalogue must fail with its own
// message while "Leave" stays readable.
TEST(LocalizationCatalog, SingleFileFailuresKeepTheContent) {
    TempDir dir;
    const fs::path file = dir / "localization.json";
    const std::string good =
        R"({"schema_version": 1, "locales": {"en": {"strings": {"QUIT": "Leave"}}}})";
    dir.write("localization.json", good);
    LocalizationCatalog catalog(file);
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    ASSERT_EQ(catalog.lookup("QUIT"), "Leave");

    // Builds 65 well-formed locales, l0 to l64, so the only thing to refuse is their number. The
    // opening quote of each code comes with the numbered() prefix and the closing one with the
    // text appended after it.
    std::string many = R"({"schema_version": 1, "locales": {)";
    for (int i = 0; i < 65; ++i) {
        if (i) many += ',';
        many += quarrion::testing::numbered("\"l", i);
        many += R"(": {"strings": {}})";
    }
    many += "}}";
    // 97 characters are too long for native_name; the error then names the locale, not the field.
    const std::string long_name(97, 'n');
    struct Case {
        std::string content;
        std::string error;
    };
    // These files are all valid JSON and fail on their content. The empty locales object and the
    // one with 65 entries share a message, since both are count errors.
    const Case cases[] = {
        {R"({"schema_version": 2, "locales": {"en": {"strings": {}}}})",
         "localization file must contain schema_version 1 and a locales object"},
        {R"({"schema_version": 1, "locales": []})",
         "localization file must contain schema_version 1 and a locales object"},
        {R"({"schema_version": 1, "locales": {}})",
         "localization file has an invalid locale count"},
        {many, "localization file has an invalid locale count"},
        {R"({"schema_version": 1, "active_locale": "en_US", "locales": {"en": {"strings": {}}}})",
         "active_locale and fallback_locale must be BCP-47 style tags"},
        {R"({"schema_version": 1, "locales": {"de": {"native_name": ")" + long_name +
             R"(", "strings": {}}}})",
         "invalid locale metadata: de"},
        {R"({"schema_version": 1, "locales": {"de": {"strings": {"A": 5}}}})",
         "invalid translation in locale: de"},
        {R"({"schema_version": 1, "locales": {"d e": {"strings": {}}}})",
         "invalid locale entry: d e"},
    };
    // The generation must stay at 1 through all the cases, because a consumer that compares
    // generations would otherwise react to a load that changed nothing.
    for (const Case& c : cases) {
        dir.write("localization.json", c.content);
        EXPECT_FALSE(catalog.load());
        EXPECT_EQ(catalog.last_error(), c.error);
        EXPECT_EQ(catalog.lookup("QUIT"), "Leave");
        EXPECT_EQ(catalog.generation(), 1U);
    }
    // Inputs that must fail as JSON errors. A schema_version of the wrong type, the string "1", is
    // reported here and not with the schema message above. The nested braces come to 8,000,000
    // bytes, below the limit of 8,388,608, so they reach the parser and test its handling of
    // extreme depth, not the size check.
    for (const std::string& broken : std::vector<std::string>{
             "{\"schema_version\": 1, ", "{\"schema_version\": \"1\"}", "// comment\n{}",
             // the reader itself refuses cut UTF-8
             "{\"schema_version\": 1, \"locales\": {\"de\": {\"strings\": "
             "{\"A\": \"\xC3\"}}}}",
             std::string(4'000'000, '{') + std::string(4'000'000, '}')}) {
        dir.write("localization.json", broken);
        EXPECT_FALSE(catalog.load());
        // Only the 27 characters of the fixed prefix are compared, as the rest of the message
        // depends on the input.
        EXPECT_EQ(catalog.last_error().substr(0, 27), "invalid localization JSON: ") << broken;
    }
    // One byte over 8 MiB. The content is only spaces, so the size message shows that the length
    // is checked before any parsing.
    dir.write("localization.json", std::string(8 * 1024 * 1024 + 1, ' '));
    EXPECT_FALSE(catalog.load());
    EXPECT_EQ(catalog.last_error(), "localization file exceeds the 8 MiB safety limit");
}

// In a directory each .json file is one language, and notes.txt is passed over, which leaves
// three. A file without a "locale" member takes its code from the file name.
TEST(LocalizationCatalog, DirectoryOfLanguages) {
    TempDir dir;
    dir.write("loc/de.json", locale_file("de", R"({"QUIT": "Beenden"})"));
    dir.write("loc/fr.json", locale_file("fr", R"({"QUIT": "Quitter"})"));
    dir.write("loc/pt-BR.json", R"({"schema_version": 1, "strings": {}})");
    dir.write("loc/notes.txt", "ignored");
    LocalizationCatalog catalog(dir / "loc");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    ASSERT_EQ(catalog.languages().size(), 3U);
    EXPECT_EQ(catalog.languages()[2].code, "pt-BR");  // named after its file
    // Neither a fallback member nor "en": the smallest code.
    EXPECT_EQ(catalog.active_locale(), "de");
    EXPECT_EQ(catalog.lookup("QUIT"), "Beenden");

    // Duplicates are judged by the code inside the file: deutsch.json declares "de", which de.json
    // already holds. The whole load is refused, not just the second file.
    dir.write("loc/deutsch.json", locale_file("de", "{}"));
    EXPECT_FALSE(catalog.load());
    EXPECT_EQ(catalog.last_error(), "duplicate locale entry: de");
    EXPECT_EQ(catalog.lookup("QUIT"), "Beenden");
    EXPECT_EQ(catalog.languages().size(), 3U);

    // The duplicate has to go first, so that the bad code in xx.json is the only reason left for
    // the load to fail. A "locale" that is present but not a string is an error; the file name
    // does not step in for it.
    fs::remove(dir / "loc/deutsch.json");
    dir.write("loc/xx.json", R"({"schema_version": 1, "locale": 7, "strings": {}})");
    EXPECT_FALSE(catalog.load());
    EXPECT_EQ(catalog.last_error(),
              "invalid locale code in localization file: " + (dir / "loc/xx.json").string());
}

// Three languages form a chain in which each holds fewer keys than the one behind it: A is in
// pt-BR, pt and en, B in pt and en, and C in en alone.
TEST(LocalizationCatalog, ActiveLocaleAndLookupChain) {
    TempDir dir;
    dir.write("loc/en.json", locale_file("en", R"({"A": "en-a", "B": "en-b", "C": "en-c"})"));
    dir.write("loc/pt.json", locale_file("pt", R"({"A": "pt-a", "B": "pt-b"})"));
    dir.write("loc/pt-BR.json", locale_file("pt-BR", R"({"A": "br-a"})"));
    dir.write("loc/zh.json", locale_file("zh", "{}"));
    LocalizationCatalog catalog(dir / "loc");
    ASSERT_TRUE(catalog.load());
    struct Case {
        std::string tag;
        bool accepted;
        std::string active;
    };
    // The cases run in order on one catalogue, so a refused tag must show the locale that the last
    // accepted one left active. Language names, underscores and any letter case are accepted; a
    // doubled or leading hyphen, an empty tag, 33 letters and a stray '!' are not. "ja" is well
    // formed but has no language here.
    const Case cases[] = {
        {"Brazilian", true, "pt-BR"}, {"zh_hant_tw", true, "zh"},  // zh-Hant-TW, then zh
        {"de--x", false, "zh"},       {"-pt", false, "zh"},
        {"ja", false, "zh"},          {"PT_br", true, "pt-BR"},
        {"", false, "pt-BR"},         {std::string(33, 'a'), false, "pt-BR"},
        {"pt-BR!", false, "pt-BR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.set_active_locale(c.tag), c.accepted) << c.tag;
        EXPECT_EQ(catalog.active_locale(), c.active) << c.tag;
    }
    // Choosing the locale that is already active succeeds without raising the generation.
    const auto generation = catalog.generation();
    EXPECT_TRUE(catalog.set_active_locale("pt-BR"));
    EXPECT_EQ(catalog.generation(), generation);
    EXPECT_EQ(catalog.lookup("A"), "br-a");
    EXPECT_EQ(catalog.lookup("B"), "pt-b");  // the base language before the fallback
    EXPECT_EQ(catalog.lookup("C"), "en-c");
    EXPECT_FALSE(catalog.lookup("D"));
}

// Guards the key search itself: with about a thousand keys, a mistake in ordering or comparing
// them would lose some entries.
TEST(LocalizationCatalog, FindsEveryKeyOfALargeLanguage) {
    // Keys written out of order, keys that are prefixes of others, keys with
    // bytes above 0x7F and an empty text: each finds its own text.
    TempDir dir;
    std::string strings = "{";
    std::vector<std::pair<std::string, std::string>> written;
    // Written from K999 down to K0, so the file order cannot pass for a sorted order.
    for (int i = 999; i >= 0; --i)
        written.emplace_back(quarrion::testing::numbered("K", i),
                             quarrion::testing::numbered("t", i));
    written.emplace_back("K", "short");
    written.emplace_back("K1x", "");
    written.emplace_back("\u00e9t\u00e9", "summer");
    written.emplace_back("zz", "last");
    // The JSON is joined by hand without escaping, which works because none of these keys or texts
    // holds a quote or a backslash.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i) strings += ',';
        strings += '"' + written[i].first + "\": \"" + written[i].second + '"';
    }
    strings += '}';
    dir.write("loc/en.json", locale_file("en", strings));
    dir.write("loc/de.json", locale_file("de", R"({"K5": "fünf"})"));
    LocalizationCatalog catalog(dir / "loc");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(catalog.lookup(quarrion::testing::numbered("K", i)),
                  quarrion::testing::numbered("t", i))
            << i;
    EXPECT_EQ(catalog.lookup("K"), "short");
    // An empty text is a found entry and must differ from an absent key.
    EXPECT_EQ(catalog.lookup("K1x"), "");
    EXPECT_EQ(catalog.lookup("\xC3\xA9t\xC3\xA9"), "summer");
    EXPECT_EQ(catalog.lookup("zz"), "last");
    // Near misses: the empty key, keys before the first and after the last, K1000 just past the
    // numbered ones, K1y beside K1x, and the first character alone of a longer key.
    for (const char* absent : {"", "A", "K1000", "K1y", "L", "\xC3\xA9", "zzz"})
        EXPECT_FALSE(catalog.lookup(absent)) << absent;
    ASSERT_TRUE(catalog.set_active_locale("de"));
    EXPECT_EQ(catalog.lookup("K5"), "fünf");
    EXPECT_EQ(catalog.lookup("K6"), "t6");  // from the fallback language
}

// reload_if_changed() returns true both when nothing changed and when it reloaded, so the
// generation tells the two apart.
TEST(LocalizationCatalog, ReloadsWhenATimeChanges) {
    TempDir dir;
    const fs::path file = dir.write("loc/en.json", locale_file("en", R"({"A": "one"})"));
    LocalizationCatalog catalog(dir / "loc");
    ASSERT_TRUE(catalog.load());
    ASSERT_TRUE(catalog.reload_if_changed());
    EXPECT_EQ(catalog.generation(), 1U);
    // The time is moved forward by hand, since a quick rewrite could fall within the file system's
    // time resolution and go unnoticed.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    ASSERT_TRUE(catalog.reload_if_changed());
    EXPECT_EQ(catalog.generation(), 2U);
    // A new file in the directory counts as a change even though en.json is untouched.
    dir.write("loc/de.json", locale_file("de", "{}"));
    ASSERT_TRUE(catalog.reload_if_changed());
    EXPECT_EQ(catalog.languages().size(), 2U);
    fs::remove_all(dir / "loc");
    EXPECT_TRUE(catalog.reload_if_changed());  // a vanished path keeps the content
    EXPECT_EQ(catalog.lookup("A"), "one");
}

}  // namespace
}  // namespace quarrion::frontend
