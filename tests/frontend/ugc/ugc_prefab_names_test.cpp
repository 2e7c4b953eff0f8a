// The map editor's prefab names: every row of the generator's input found by
// its name in the compiled tables, lookups that ignore ASCII case only, and a
// name forged to share a stored hash.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "frontend/ugc/ugc_prefab_names.h"
#include "tests/frontend/ugc/ugc_prefab_rows.h"

namespace quarrion::frontend {
namespace {

using ugc_test::PrefabRow;

// Turns the category words of the input rows into enum values. Lookups go through at(), so a word
// missing here throws and fails the test instead of passing as some default.
const std::map<std::string, UgcPrefabCategory> categories = {
    {"landscape", UgcPrefabCategory::landscape}, {"buildings", UgcPrefabCategory::buildings},
    {"nature", UgcPrefabCategory::nature},       {"props", UgcPrefabCategory::props},
    {"roads", UgcPrefabCategory::roads},         {"signs", UgcPrefabCategory::signs}};

// Shifts only the bytes a to z, 'a' (97) to 'A' (65), and leaves the rest alone whatever the
// locale, matching the ASCII-only folding under test.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

TEST(UgcPrefabNames, EveryGeneratedRowIsFoundByItsNameInAnyAsciiCase) {
    const std::vector<PrefabRow> rows = ugc_test::prefab_rows();
    // The totals here and below are fixed numbers, so adding or removing rows in the input file
    // means updating them too.
    ASSERT_EQ(rows.size(), 448U);
    std::map<UgcPrefabCategory, int> per_category;
    for (const PrefabRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& name : {row.name, upper(row.name)}) {
            EXPECT_EQ(ugc_prefab_category(name), categories.at(row.category));
            EXPECT_EQ(ugc_prefab_display_name(name), row.display_name);
            EXPECT_EQ(ugc_prefab_size_localization_key(name), row.size_key);
        }
        // The tile's caption key is the upper-cased name: its English text
        // is the display name.
        EXPECT_EQ(english_text(upper(row.name)), row.display_name);
        ++per_category[*ugc_prefab_category(row.name)];
    }
    EXPECT_EQ(per_category[UgcPrefabCategory::landscape], 168);
    EXPECT_EQ(per_category[UgcPrefabCategory::signs], 25);
}

TEST(UgcPrefabNames, OtherBytesMakeOtherNames) {
    struct Case {
        const char* name;
        std::optional<std::string_view> display;
    };
    // A missing display name means that all three lookups must come back empty. Double and
    // trailing spaces in a display name are expected as they are, but a trailing space in the
    // looked-up name makes it a different name.
    const Case cases[] = {
        {"spooky_crypt", "Spooky  Crypt"},  // kept byte for byte
        {"ROCKET", "Rocket "},
        {"road_bend_curb", "Road Bend (Curb)"},
        {"road bend curb", std::nullopt},
        {"rocket ", std::nullopt},
        {"", std::nullopt},
        {"bunker", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ugc_prefab_display_name(c.name), c.display);
        EXPECT_EQ(ugc_prefab_category(c.name).has_value(), c.display.has_value());
        EXPECT_EQ(ugc_prefab_size_localization_key(c.name).has_value(), c.display.has_value());
    }
    // No byte is mixed in for the empty name, so the result is the FNV-1a starting value.
    EXPECT_EQ(ugc_prefab_name_hash(""), 0x811C9DC5U);
    EXPECT_EQ(ugc_prefab_category_localization_key(UgcPrefabCategory::props), "UGC_CAT_PROPS");
    // 9 is no listed category and gets the props key as its fallback.
    EXPECT_EQ(ugc_prefab_category_localization_key(static_cast<UgcPrefabCategory>(9)),
              "UGC_CAT_PROPS");
    EXPECT_EQ(ugc_prefab_category_localization_key(UgcPrefabCategory::roads),
              "UGC_CAT_ROADRAILANDBRIDGES");
}

// FNV-1a run backwards over one byte.
std::uint32_t unhash(std::uint32_t hash, unsigned char byte) {
    // The forward step is xor, then multiply; going back means multiplying by the inverse first
    // and then xoring, so unhash(extend(h, b), b) gives h again.
    constexpr std::uint32_t inverse_prime = 0x359C449BU;  // 16777619 * this = 1 (mod 2^32)
    return (hash * inverse_prime) ^ byte;
}

std::uint32_t extend(std::uint32_t hash, unsigned char byte) {
    // The 32-bit product wraps, and that is wanted: the prime is odd, so the multiplication modulo
    // 2^32 can be undone.
    return (hash ^ byte) * 16777619U;
}

// True for every byte except A to Z. The name hash ignores case, so a capital in the forged bytes
// would be hashed as its small letter and the result would miss the target.
bool lowered(unsigned char byte) {
    return byte < 'A' || byte > 'Z';
}

// A name of `prefix` and four more bytes whose hash is `target`: two bytes
// walked forward from the prefix meet two walked back from the target.
std::optional<std::string> forge(const std::string& prefix, std::uint32_t target) {
    // Maps the hash reached after the prefix and two bytes to those two bytes, packed as a << 8 |
    // b. With 230 usable byte values there are up to 52,900 pairs, and emplace keeps the first
    // pair for a repeated hash.
    std::unordered_map<std::uint32_t, std::uint16_t> forward;
    const std::uint32_t start = ugc_prefab_name_hash(prefix);
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            if (lowered(static_cast<unsigned char>(a)) && lowered(static_cast<unsigned char>(b)))
                forward.emplace(extend(extend(start, static_cast<unsigned char>(a)),
                                       static_cast<unsigned char>(b)),
                                static_cast<std::uint16_t>(a << 8 | b));
    for (unsigned d = 0; d < 256; ++d)
        for (unsigned c = 0; c < 256; ++c) {
            if (!lowered(static_cast<unsigned char>(c)) || !lowered(static_cast<unsigned char>(d)))
                continue;
            // The last byte mixed in is the first to be taken out, so d is undone before c. What
            // remains is the hash that the prefix and the first two bytes must reach.
            const std::uint32_t middle = unhash(unhash(target, static_cast<unsigned char>(d)),
                                                static_cast<unsigned char>(c));
            const auto found = forward.find(middle);
            if (found == forward.end()) continue;
            std::string name = prefix;
            // Unpacks the pair in the order it was hashed, a from the high byte and then b; c and
            // d follow.
            name += static_cast<char>(found->second >> 8);
            name += static_cast<char>(found->second & 0xFF);
            name += static_cast<char>(c);
            name += static_cast<char>(d);
            return name;
        }
    return std::nullopt;
}

TEST(UgcPrefabNames, ANameForgedToAStoredHashHasACategoryButNoTile) {
    std::optional<std::string> forged;
    for (const PrefabRow& row : ugc_test::prefab_rows()) {
        // One target is not sure to work: about 52,900 * 52,900 / 2^32, or 0.65 matches, are to be
        // expected. Trying row after row makes finding one practically certain.
        forged = forge("../../x", ugc_prefab_name_hash(row.name));
        if (forged) break;
    }
    ASSERT_TRUE(forged);
    ASSERT_TRUE(ugc_prefab_category(*forged)) << "only hashes are compared";

    UgcLoadoutMenuModel model;
    // The same list serves as both name arguments below, with one real prefab beside the forged
    // name so that an empty result cannot pass for a correct one.
    const std::vector<std::string> names{*forged, "desert_terrain_9"};
    model.configure(UgcLoadoutLibrary::construct, names, {}, names, {}, 2, false, {});
    ASSERT_EQ(model.tabs().size(), 1U);
    // Two names went in and one tile comes out, so the menu needs more than a category to accept a
    // name. The icon path contains the name, and a tile for the forged one would have brought its
    // "../../" along.
    ASSERT_EQ(model.tabs()[0].items.size(), 1U);
    EXPECT_EQ(model.tabs()[0].items[0].icon, "ugc/prefabs/desert_terrain_9.png");
    ASSERT_EQ(model.inventory().size(), 1U) << "the forged name leaves the inventory";
    EXPECT_EQ(model.inventory()[0].name, "desert_terrain_9");
}

}  // namespace
}  // namespace quarrion::frontend
