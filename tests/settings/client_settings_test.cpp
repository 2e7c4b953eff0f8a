/*
 * Tests the settings values in memory, the text form of control bindings and the names of control
 * actions. Most settings tests start from retail_default_settings, change a field or two and hand
 * the result to validate_settings, which reports a fault, and normalize_settings, which returns a
 * repaired copy. The two have to agree: what validates comes back unchanged, and what was repaired
 * validates. The binding and name tests compare tables of examples and then go through the whole
 * range of codes or actions to show that writing and reading undo each other.
 */
#include "settings/client_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/settings/input_bindings.h"

namespace quarrion::settings {
namespace {

// Writes straight into the array instead of going through set_binding, so a row stores exactly the
// binding it names, malformed or not. There is no range check here, so the action has to be a real
// one.
void bind(ClientSettings& s, ControlAction action, InputBinding binding) {
    s.controls.bindings[static_cast<std::size_t>(action)] = binding;
}

TEST(ClientSettings, DefaultsPassValidationAndSurviveNormalisation) {
    const ClientSettings defaults = retail_default_settings();
    EXPECT_TRUE(validate_settings(defaults).ok) << validate_settings(defaults).error;
    // Normalising must leave valid settings alone, or a player's own choices could change just by
    // passing through it.
    EXPECT_EQ(normalize_settings(defaults), defaults);
    EXPECT_EQ(defaults.controls.binding(ControlAction::jump), key(44));
    EXPECT_EQ(defaults.controls.binding(ControlAction::aim), mouse(3));
    // This action has no key by default. A value-initialised InputBinding is the unbound one.
    EXPECT_EQ(defaults.controls.binding(ControlAction::toggle_hud), InputBinding{});
    EXPECT_EQ(defaults.controls.binding(ControlAction::quick_save), key(67));
    // An action number outside the list reads as unbound, and writing to it returns false instead
    // of touching memory beyond the array.
    EXPECT_EQ(defaults.controls.binding(static_cast<ControlAction>(33)), InputBinding{});
    ControlsSettings controls;
    EXPECT_FALSE(controls.set_binding(static_cast<ControlAction>(33), key(4)));
    EXPECT_TRUE(controls.set_binding(ControlAction::hover, key(4)));
    EXPECT_EQ(controls.binding(ControlAction::hover), key(4));
}

// Each row breaks one field; validation names it and normalisation repairs it.
TEST(ClientSettings, ValidationNamesTheFirstFaultAndNormalisationRepairsIt) {
    using Edit = std::function<void(ClientSettings&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A row holds two edits, each applied to its own fresh copy of the defaults: one makes the
    // broken input, the other the expected result. An empty second edit means that the field goes
    // back to its default.
    struct Case {
        const char* name;
        Edit edit;
        const char* error;
        Edit repaired;  // what the defaults look like after normalising
    };
    // The repair depends on the field. A volume of -0.2 moves to the nearest bound, 0.0, and a
    // sensitivity of 2.0 to 1.0, while NaN has no nearest bound and gives the default. Malformed
    // text and unknown enum values also give the default. So does the frame rate: 9 and 1001 end
    // at the same value rather than at 10 and 1000.
    const Case cases[] = {
        {"schema", [](ClientSettings& s) { s.schema_version = 2; },
         "unsupported settings schema version", [](ClientSettings&) {}},
        {"volume high", [](ClientSettings& s) { s.main.master_volume = 1.5; },
         "volume must be finite and between 0 and 1", [](ClientSettings&) {}},
        {"volume low", [](ClientSettings& s) { s.main.music_volume = -0.2; },
         "volume must be finite and between 0 and 1",
         [](ClientSettings& s) { s.main.music_volume = 0.0; }},
        {"volume nan", [&](ClientSettings& s) { s.main.master_volume = nan; },
         "volume must be finite and between 0 and 1", [](ClientSettings&) {}},
        {"empty language", [](ClientSettings& s) { s.main.language = ""; },
         "language must be a BCP-47-style locale tag", [](ClientSettings&) {}},
        {"long language", [](ClientSettings& s) { s.main.language = std::string(33, 'a'); },
         "language must be a BCP-47-style locale tag", [](ClientSettings&) {}},
        {"underscore", [](ClientSettings& s) { s.main.language = "pt_BR"; },
         "language must be a BCP-47-style locale tag", [](ClientSettings&) {}},
        {"space", [](ClientSettings& s) { s.main.language = "pt BR"; },
         "language must be a BCP-47-style locale tag", [](ClientSettings&) {}},
        {"device 513", [](ClientSettings& s) { s.main.audio_device = std::string(513, 'd'); },
         "audio device must be at most 512 bytes with no control characters",
         [](ClientSettings&) {}},
        {"device tab", [](ClientSettings& s) { s.main.audio_device = "a\tb"; },
         "audio device must be at most 512 bytes with no control characters",
         [](ClientSettings&) {}},
        {"device delete", [](ClientSettings& s) { s.main.audio_device = "a\x7f"; },
         "audio device must be at most 512 bytes with no control characters",
         [](ClientSettings&) {}},
        {"narrow",
         [](ClientSettings& s) {
             // One below the smallest width.
             s.graphics.resolution = {319, 600};
         },
         "resolution is outside the supported range",
         [](ClientSettings& s) {
             // Only the width is moved; the valid height of 600 is kept.
             s.graphics.resolution = {320, 600};
         }},
        {"tall",
         [](ClientSettings& s) {
             s.graphics.resolution = {800, 100000};
         },
         "resolution is outside the supported range",
         [](ClientSettings& s) {
             // Width and height are limited separately here too: the height drops to the largest
             // allowed and the width stays.
             s.graphics.resolution = {800, 16384};
         }},
        {"api", [](ClientSettings& s) { s.graphics.graphics_api = static_cast<GraphicsApi>(6); },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"aa 1", [](ClientSettings& s) { s.graphics.antialiasing = 1; },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"aa 3", [](ClientSettings& s) { s.graphics.antialiasing = 3; },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"distance", [](ClientSettings& s) { s.graphics.draw_distance = 100; },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"shader",
         [](ClientSettings& s) { s.graphics.shader_quality = static_cast<ShaderQuality>(-2); },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"model",
         [](ClientSettings& s) { s.graphics.model_quality = static_cast<QualityLevel>(3); },
         "graphics option contains an unknown enum value", [](ClientSettings&) {}},
        {"frame rate", [](ClientSettings& s) { s.graphics.max_frame_rate = 9; },
         "max frame rate must be 0 (no limit) or between 10 and 1000", [](ClientSettings&) {}},
        {"frame rate high", [](ClientSettings& s) { s.graphics.max_frame_rate = 1001; },
         "max frame rate must be 0 (no limit) or between 10 and 1000", [](ClientSettings&) {}},
        {"sensitivity", [](ClientSettings& s) { s.controls.mouse_sensitivity = 2.0; },
         "mouse sensitivity must be finite and between 0 and 1",
         [](ClientSettings& s) { s.controls.mouse_sensitivity = 1.0; }},
        {"unbound code",
         [](ClientSettings& s) {
             // An unbound binding has to carry code 0. Otherwise two bindings that both mean "no
             // key" would compare as different.
             bind(s, ControlAction::toggle_hud, {InputBindingKind::unbound, 5});
         },
         "control binding is malformed", [](ClientSettings&) {}},
        {"key 512", [](ClientSettings& s) { bind(s, ControlAction::jump, key(512)); },
         "control binding is malformed", [](ClientSettings&) {}},
        {"mouse 33", [](ClientSettings& s) { bind(s, ControlAction::aim, mouse(33)); },
         "control binding is malformed", [](ClientSettings&) {}},
        {"kind",
         [](ClientSettings& s) {
             // The code 1 would do for a mouse button, so it is the unknown kind alone that makes
             // this row malformed.
             bind(s, ControlAction::aim, {static_cast<InputBindingKind>(3), 1});
         },
         "control binding is malformed", [](ClientSettings&) {}},
        {"reserved", [](ClientSettings& s) { bind(s, ControlAction::hover, key(30)); },
         "number keys 0-9 are reserved for inventory slots", [](ClientSettings&) {}},
        // The later action takes its default back.
        {"conflict", [](ClientSettings& s) { bind(s, ControlAction::quick_save, key(26)); },
         "control binding conflicts with an earlier action", [](ClientSettings&) {}},
        // The later action's default is taken as well: it ends unbound.
        {"conflict taken",
         [](ClientSettings& s) {
             // Code 67 is the default key of quick_save, so here the earlier action has taken it.
             bind(s, ControlAction::forward, key(67));
             // This is already the default, written out to show both sides of the clash. Going
             // back to the default would clash again, so no key is left for the action.
             bind(s, ControlAction::quick_save, key(67));
         },
         "control binding conflicts with an earlier action",
         [](ClientSettings& s) {
             // The earlier action keeps the key the player gave it.
             bind(s, ControlAction::forward, key(67));
             bind(s, ControlAction::quick_save, {});
         }},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each row, so one row's fault cannot reach the next.
        ClientSettings broken = retail_default_settings();
        c.edit(broken);
        const ValidationResult result = validate_settings(broken);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        ClientSettings want = retail_default_settings();
        c.repaired(want);
        const ClientSettings repaired = normalize_settings(broken);
        EXPECT_EQ(repaired, want) << c.name;
        // The repaired copy has to pass validation itself; a repair that brought in a new clash or
        // left a second fault would show here.
        EXPECT_TRUE(validate_settings(repaired).ok) << c.name;
    }
}

TEST(ClientSettings, AcceptsTheEdgesOfEachRangeAndCarriesHudScaleThrough) {
    ClientSettings s = retail_default_settings();
    s.main.language = "pt-BR";
    // Exactly the 512 bytes allowed, made of the last printable ASCII character, the one just
    // before the delete character that the table above refuses.
    s.main.audio_device = std::string(512, '~');
    // The largest width together with a height of only 240, which shows that the two have
    // different lower limits: a width of 319 is refused above.
    s.graphics.resolution = {16384, 240};
    s.graphics.shader_quality = ShaderQuality::compatibility;
    // Well beyond the 4.0 that the settings file accepts, yet it passes both functions unchanged.
    // The range of hud_scale is checked where the file is read, not here.
    s.graphics.hud_scale = 9.0;
    s.graphics.max_frame_rate = 10;
    s.main.master_volume = 0.0;
    EXPECT_TRUE(validate_settings(s).ok) << validate_settings(s).error;
    // Values on the edge of a range must not be nudged inwards.
    EXPECT_EQ(normalize_settings(s), s);
}

TEST(ClientSettings, EqualityComparesDoublesAsIeeeValues) {
    ClientSettings a = retail_default_settings();
    ClientSettings b = a;
    // Zero and minus zero differ in their bits but are equal as numbers, so comparing the memory
    // of two settings would give the wrong answer.
    a.main.master_volume = 0.0;
    b.main.master_volume = -0.0;
    EXPECT_EQ(a, b);
    // NaN is unequal even to itself, so settings that hold one do not equal their own copy.
    a.graphics.hud_scale = b.graphics.hud_scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(a == b);
    // Resets both sides to clear the NaN; otherwise the next check would pass whatever the
    // bindings held.
    b = a = retail_default_settings();
    b.controls.bindings[5] = key(5);
    EXPECT_FALSE(a == b);
}

TEST(InputBindingText, ReadsTheTextForms) {
    struct Case {
        std::string_view text;
        std::optional<InputBinding> binding;
    };
    // Letter case is ignored but spaces are not trimmed. Scancodes run from 1 to 511 and buttons
    // from 1 to 32; leading zeros are fine, a plus sign is not, and a number too big for 32 bits
    // has to be refused, not wrapped round. The digit keys follow the keyboard's order, so 1 is
    // code 30 and 0 comes last with 39. Note the two kinds of empty: "unbound" is read
    // successfully as no key, while an unreadable text gives nullopt.
    const Case cases[] = {
        {"KEYBOARD:SPACE", key(44)},
        {"keyboard:space", key(44)},
        {" keyboard:space", std::nullopt},
        {"keyboard:b", std::nullopt},
        {"keyboard:", std::nullopt},
        {"keyboard:scancode-5", key(5)},
        {"Keyboard:Scancode-5", key(5)},
        {"keyboard:scancode-0", std::nullopt},
        {"keyboard:scancode-512", std::nullopt},
        {"keyboard:scancode-511", key(511)},
        {"keyboard:scancode-", std::nullopt},
        {"keyboard:scancode-+5", std::nullopt},
        {"keyboard:scancode-99999999999", std::nullopt},
        {"keyboard:1", key(30)},
        {"keyboard:2", key(31)},
        {"keyboard:9", key(38)},
        {"keyboard:0", key(39)},
        {"keyboard:backquote", key(53)},
        {"keyboard:left_ctrl", key(224)},
        {"unbound", InputBinding{}},
        {"UNBOUND", InputBinding{}},
        {"mouse:left", mouse(1)},
        {"mouse:x2", mouse(5)},
        {"mouse:button-007", mouse(7)},
        {"mouse:button-6", mouse(6)},
        {"mouse:button-33", std::nullopt},
        {"mouse:button-0", std::nullopt},
        {"mouse:button-", std::nullopt},
        {"mouse:", std::nullopt},
        {"joystick:a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(binding_from_string(c.text), c.binding) << c.text;
}

TEST(InputBindingText, WritesTheCanonicalFormThatReadsBack) {
    struct Case {
        InputBinding binding;
        std::string_view text;
    };
    // A key or button with a name is written by that name, the rest by number. Codes out of range
    // are written as "unbound", so a malformed binding does not come back when the text is read
    // again.
    const Case cases[] = {
        {key(5), "keyboard:scancode-5"},
        {key(44), "keyboard:space"},
        {key(31), "keyboard:2"},
        {key(26), "keyboard:w"},
        {key(53), "keyboard:backquote"},
        {mouse(4), "mouse:x1"},
        {mouse(3), "mouse:right"},
        {mouse(6), "mouse:button-6"},
        {key(0), "unbound"},
        {key(512), "unbound"},
        {mouse(0), "unbound"},
        {mouse(33), "unbound"},
        {{InputBindingKind::unbound, 0}, "unbound"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(binding_to_string(c.binding), c.text) << c.text;
    // Covers every valid scancode. Two codes written with the same text would fail here, since the
    // text can be read back as only one of them.
    for (std::uint32_t code = 1; code <= 511; ++code)
        EXPECT_EQ(binding_from_string(binding_to_string(key(code))), key(code)) << code;
    for (std::uint32_t button = 1; button <= 32; ++button)
        EXPECT_EQ(binding_from_string(binding_to_string(mouse(button))), mouse(button)) << button;
}

TEST(ControlActions, NamesAreExactAndCaseSensitive) {
    EXPECT_EQ(control_action_from_name("quick_save"), ControlAction::quick_save);
    // Unlike the texts of bindings, action names have to match in letter case.
    EXPECT_EQ(control_action_from_name("Forward"), std::nullopt);
    EXPECT_EQ(control_action_name(ControlAction::cancel_prefab_placement),
              "cancel_prefab_placement");
    EXPECT_EQ(control_action_name(static_cast<ControlAction>(33)), "");
    // Each action has to find its way back from its own name, so two actions that shared a name
    // would fail.
    for (std::size_t i = 0; i < control_action_count; ++i) {
        const auto action = static_cast<ControlAction>(i);
        EXPECT_EQ(control_action_from_name(control_action_name(action)), action) << i;
    }
}

}  // namespace
}  // namespace quarrion::settings
