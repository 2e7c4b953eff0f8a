/*
 * Checks how skin variant descriptions are read from JSON, how a selection is resolved against
 * them, and how a player's choices are kept on disk by skin id. Descriptions are written into a
 * temporary folder and loaded into a SkinVariantDefinition, which then goes to
 * resolve_skin_variant or to SkinVariantPreferences::set. Loading a description reports problems
 * by throwing, while the preferences report them through a bool and an error string. Saved choices
 * are read back through a second preferences object, so the check covers the disk and not the
 * first object's memory.
 */
#include "world/models/skin_variant.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace quarrion::world {
namespace {

// The iron choice omits script and only scope has a zoom, so omitted fields are covered too. The
// default is the second choice, which keeps "falls back to the default" distinguishable from
// "falls back to the first".
constexpr const char* sight_option =
    R"({"id": "sight", "label": "Sight", "default": "dot", "choices": [
    {"id": "iron", "label": "Iron"}, {"id": "dot", "label": "Dot", "script": 1},
    {"id": "scope", "label": "Scope", "script": 2, "zoom": 2}]})";

SkinVariantDefinition sight_definition(const quarrion::testing::TempDir& dir) {
    return load_skin_variants(dir.write(
        "skin.json", std::string(R"({"script": "a.as", "variants": [)") + sight_option + "]}"));
}

TEST(SkinVariants, ReadsOptionsInFileOrder) {
    quarrion::testing::TempDir dir;
    const SkinVariantDefinition definition = sight_definition(dir);
    ASSERT_EQ(definition.options.size(), 1u);
    const SkinVariantOption& option = definition.options[0];
    EXPECT_EQ(option.label, "Sight");
    EXPECT_EQ(option.default_choice, "dot");
    ASSERT_EQ(option.choices.size(), 3u);
    EXPECT_EQ(option.choices[2].zoom, 2.0);
    struct Case {
        SkinVariantSelection selection;
        const char* chosen;
    };
    // A known choice under the key sight wins. An empty selection and a selection for some other
    // option both end at the default, dot.
    const Case cases[] = {
        {{}, "dot"},
        {{{"sight", "scope"}}, "scope"},
        {{{"sight", "gone"}}, "dot"},  // unknown choice: the default
        {{{"other", "iron"}}, "dot"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(option.selected(c.selection).id, c.chosen);
    // The change is made on a copy because option refers into definition, which is resolved again
    // below and must keep its real default.
    SkinVariantOption no_default = option;
    no_default.default_choice = "missing";
    EXPECT_EQ(no_default.selected({}).id, "iron");  // else the first

    // Scope carries script 2 and zoom 2, so both have to surface in the resolved variant, with the
    // script value keyed by the option's id.
    const SkinVariant variant = resolve_skin_variant(definition, {{"sight", "scope"}});
    EXPECT_EQ(variant.script_values.at("sight"), 2);
    EXPECT_EQ(variant.zoom, 2.0);
    // Leaving out the variants key is valid and yields no options, whereas a variants value of the
    // wrong type throws in the next test.
    EXPECT_TRUE(load_skin_variants(dir.write("plain.json", std::string(R"({"script": "a.as"})")))
                    .options.empty());
}

TEST(SkinVariants, ThrowsNamingTheProblem) {
    struct Case {
        std::string variants;
        const char* message;
    };
    // Each row breaks one rule. A script value fails both as the number 300 and as text, and a
    // zoom fails on either side of the accepted range, at 0.5 and at 99.
    const Case cases[] = {
        {R"([{"id": "s", "choices": [{"id": "a"}]}])", "Missing default skin variant"},
        {R"([{"id": "s", "default": "a", "choices": [{"id": "a", "script": 300}]}])",
         "Invalid script option"},
        {R"([{"id": "s", "default": "a", "choices": [{"id": "a", "script": "x"}]}])",
         "Invalid script option"},
        {R"([{"id": "s", "default": "a", "choices": [{"id": "a", "zoom": 0.5}]}])",
         "Invalid fixed sight magnification"},
        {R"([{"id": "s", "default": "a", "choices": [{"id": "a", "zoom": 99}]}])",
         "Invalid fixed sight magnification"},
        {R"([{"id": "s", "default": "a", "choices": []}])", "Invalid skin variant choices"},
        {R"({"id": "s"})", "Invalid skin variant list"},
    };
    quarrion::testing::TempDir dir;
    for (const Case& c : cases) {
        const auto file = dir.write("skin.json", R"({"variants": )" + c.variants + "}");
        try {
            load_skin_variants(file);
            // Reached only when the load did not throw. ADD_FAILURE records the failure without
            // throwing, so the loop still goes on to the next case.
            ADD_FAILURE() << c.variants;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(load_skin_variants(dir / "absent.json"), std::runtime_error);
    EXPECT_THROW(load_skin_variants(dir.write("broken.json", std::string("{"))),
                 std::runtime_error);
    try {
        // The text before the brackets takes 12 bytes and its brace is the first level. After 127
        // brackets 128 levels are open and 12 + 127 = 139 bytes are consumed, so the next bracket
        // goes past the limit.
        load_skin_variants(dir.write("deep.json", R"({"variants":)" + std::string(100'000, '[') +
                                                      std::string(100'000, ']') + "}"));
        ADD_FAILURE() << "nested past the limit";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Skin description is not valid JSON: parse error at byte 139: nesting deeper "
                  "than 128 levels");
    }
}

// The rows for 1, 2 and 4 fit 2 - 2 / zoom, giving 0, 1 and 1.5. Zero, negative and infinite zooms
// give 0 instead of following that curve.
TEST(SkinVariants, ZoomTarget) {
    struct Case {
        double zoom, target;
    };
    const Case cases[] = {{0.0, 0.0}, {1.0, 0.0},  {2.0, 1.0},
                          {4.0, 1.5}, {-3.0, 0.0}, {INFINITY, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(skin_variant_zoom_target(c.zoom), c.target) << c.zoom;
}

TEST(SkinVariantPreferences, SavesLoadsAndCountsRevisions) {
    quarrion::testing::TempDir dir;
    const SkinVariantDefinition definition = sight_definition(dir);
    const auto file = dir / "skin-variants.json";
    SkinVariantPreferences preferences(file);
    EXPECT_EQ(preferences.revision(), 0u);
    std::string error;
    // A file that does not exist yet counts as a successful load of no choices, and it still moves
    // the revision from 0 to 1.
    ASSERT_TRUE(preferences.load(error)) << error;  // no file yet
    EXPECT_EQ(preferences.revision(), 1u);
    EXPECT_TRUE(preferences.selection("gold").empty());

    ASSERT_TRUE(preferences.set("gold", definition, {{"sight", "scope"}, {"ghost", "x"}}, error))
        << error;
    EXPECT_EQ(preferences.revision(), 2u);
    EXPECT_EQ(preferences.selection("gold"),
              (SkinVariantSelection{{"sight", "scope"}}));  // unknown option dropped
    // A successful save must leave no temporary file from the atomic write beside the target.
    EXPECT_TRUE(quarrion::testing::atomic_write_temporaries(file).empty());

    SkinVariantPreferences again(file);
    ASSERT_TRUE(again.load(error)) << error;
    EXPECT_EQ(again.selection("gold"), (SkinVariantSelection{{"sight", "scope"}}));

    // A definition without options is refused, and the refusal must not count as a revision.
    EXPECT_FALSE(preferences.set("gold", SkinVariantDefinition{}, {}, error));
    EXPECT_EQ(error, "This skin has no configurable variants");
    EXPECT_EQ(preferences.revision(), 2u);

    // This object still holds gold from its earlier load. A failed load has to empty it, or stale
    // choices would outlive the file they came from.
    quarrion::testing::write_file(file, "{ not json");
    EXPECT_FALSE(again.load(error));
    EXPECT_NE(error.find("Could not read skin choices"), std::string::npos);
    EXPECT_TRUE(again.selection("gold").empty());
}

TEST(SkinVariantPreferences, FailedSaveKeepsThePreviousChoices) {
    quarrion::testing::TempDir dir;
    const SkinVariantDefinition definition = sight_definition(dir);
    // The preferences file's folder is a regular file, so nothing can be written.
    dir.write("blocked", std::string("x"));
    SkinVariantPreferences preferences(dir / "blocked" / "skin-variants.json");
    std::string error;
    EXPECT_FALSE(preferences.set("gold", definition, {{"sight", "iron"}}, error));
    EXPECT_EQ(error, "Could not save skin choices");
    // The refused choice must not stay in memory, or the object would disagree with the disk until
    // the next load.
    EXPECT_TRUE(preferences.selection("gold").empty());
    EXPECT_EQ(preferences.revision(), 0u);
}

TEST(SkinVariantPreferences, IdsThatAreNotTextAreRefusedNotThrown) {
    quarrion::testing::TempDir dir;
    const SkinVariantDefinition definition = sight_definition(dir);
    const auto file = dir / "skin-variants.json";
    SkinVariantPreferences preferences(file);
    std::string error;
    ASSERT_TRUE(preferences.set("gold", definition, {{"sight", "scope"}}, error)) << error;
    bool saved = true;
    // The byte 0xff cannot occur in UTF-8, so this id cannot be stored as JSON text. Since saved
    // starts as true, a call that threw would also fail the check after it.
    EXPECT_NO_THROW(saved = preferences.set("bad\xff\xfe", definition, {{"sight", "iron"}}, error));
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Could not save skin choices");
    EXPECT_TRUE(preferences.selection("bad\xff\xfe").empty());
    EXPECT_EQ(preferences.revision(), 1u);
    // The file must still hold the earlier good save, which shows that the refused one did not
    // damage it.
    SkinVariantPreferences again(file);
    ASSERT_TRUE(again.load(error)) << error;
    EXPECT_EQ(again.selection("gold"), (SkinVariantSelection{{"sight", "scope"}}));
}

}  // namespace
}  // namespace quarrion::world
