/*
 * Tests the names shown for keys and mouse buttons, and the matching of a pressed key against a
 * control. A code has an identifier and a string id; the string id is what a translation lookup is
 * asked for, and the shown text falls back when the lookup has no answer. The last test checks
 * that the left and right forms of a modifier count as the same key.
 */
#include "settings/retail_key_names.h"

#include <gtest/gtest.h>

#include "tests/settings/input_bindings.h"

namespace quarrion::settings {
namespace {

// Translates a few identifiers and answers an empty text for SPACE.
std::optional<std::string> german(std::string_view id) {
    if (id == "QUOTELEFT") return "Zirkumflex";
    if (id == "CTRL") return "Strg";
    if (id == "RMB") return "RMT";
    // An empty translation has to count as none, or the key would be shown as a blank.
    if (id == "SPACE") return "";
    return std::nullopt;
}

TEST(RetailKeyNames, IdentifiersFollowTheTable) {
    struct Case {
        std::uint32_t code;
        std::string_view id;
        std::string_view display;
    };
    // The two columns part where a translation is shared: right Ctrl is RCTRL as an identifier but
    // asks for the text of CTRL. Identifiers are not unique, as the keypad digits 89 and 98 repeat
    // those of 30 and 39. Codes without a name give empty texts.
    const Case cases[] = {
        {4, "A", "A"},
        {29, "Z", "Z"},
        {30, "1", "1"},
        {39, "0", "0"},
        {53, "GRAVE", "QUOTELEFT"},
        {58, "F1", "F1"},
        {69, "F12", "F12"},
        {104, "F13", "F13"},
        {115, "F24", "F24"},
        {89, "1", "1"},
        {98, "0", "0"},
        {100, "BACKSLASH", "BACKSLASH"},
        {224, "CTRL", "CTRL"},
        {228, "RCTRL", "CTRL"},
        {229, "RSHIFT", "SHIFT"},
        {231, "RWINDOWS", "RWINDOWS"},
        {102, "", ""},
        {0, "", ""},
        {512, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retail_key_name_id(c.code), c.id) << c.code;
        EXPECT_EQ(retail_key_string_id(c.code), c.display) << c.code;
    }
}

TEST(RetailKeyNames, ShownTextsUseTheLookupAndFallBack) {
    const KeyTextLookup lookup = german;
    // Holds no function, so the name has to be found without calling it.
    const KeyTextLookup none;
    EXPECT_EQ(retail_key_name(53, lookup), "Zirkumflex");
    EXPECT_EQ(retail_key_name(228, none), "CTRL");
    EXPECT_EQ(retail_key_name(228, lookup), "Strg");
    EXPECT_EQ(retail_key_name(44, lookup), "SPACE");
    // A code without a name is shown as its number, so the player still sees something.
    EXPECT_EQ(retail_key_name(102, lookup), "102");
    EXPECT_EQ(retail_binding_name(key(44), lookup), "SPACE");
    EXPECT_EQ(retail_binding_name(mouse(1), lookup), "LMB");
    EXPECT_EQ(retail_binding_name(mouse(3), lookup), "RMT");
    // The lookup knows no MMB, and the fallback for this button is "MOUSE 2" rather than its
    // identifier.
    EXPECT_EQ(retail_binding_name(mouse(2), lookup), "MOUSE 2");
    EXPECT_EQ(retail_binding_name(InputBinding{}, lookup), "");
    EXPECT_EQ(retail_binding_name_id(mouse(2)), "MMB");
    EXPECT_EQ(retail_binding_name_id(mouse(4)), "MOUSE4");
    EXPECT_EQ(retail_binding_name_id(mouse(33)), "NONE");
    EXPECT_EQ(retail_binding_name_id(key(53)), "GRAVE");
    EXPECT_EQ(retail_binding_name_id(key(0)), "NONE");
    EXPECT_EQ(retail_binding_name_id(InputBinding{}), "NONE");
}

TEST(RetailKeyNames, LeftAndRightModifiersCountAsOneKey) {
    ControlsSettings controls;
    controls.set_binding(ControlAction::sprint, key(225));
    controls.set_binding(ControlAction::crouch, key(228));
    controls.set_binding(ControlAction::aim, mouse(1));
    controls.set_binding(ControlAction::jump, key(44));
    // Bound to left Shift (225) and matched by right Shift (229); the next line does the same for
    // Ctrl from right to left.
    EXPECT_TRUE(retail_key_matches(controls, ControlAction::sprint, 229));
    EXPECT_TRUE(retail_key_matches(controls, ControlAction::crouch, 224));
    EXPECT_FALSE(retail_key_matches(controls, ControlAction::crouch, 229));
    // Button 1 and key code 1 share a number, so the kind of the binding has to be compared too.
    EXPECT_FALSE(retail_key_matches(controls, ControlAction::aim, 1));
    EXPECT_TRUE(retail_key_matches(controls, ControlAction::jump, 44));
    EXPECT_FALSE(retail_key_matches(controls, ControlAction::jump, 43));
    // An action out of range reads as unbound with code 0, which must not match a key code of 0.
    EXPECT_FALSE(retail_key_matches(controls, static_cast<ControlAction>(40), 0));
}

}  // namespace
}  // namespace quarrion::settings
