/*
 * Turns numeric key codes and bindings into identifiers or display text, and decides whether a
 * pressed key matches a binding. Display text for a key goes from retail_key_string_id, which
 * overrides a few codes, through the caller's lookup. The untranslated binding form uses
 * retail_key_name_id directly, so it keeps left and right keys apart where the display form merges
 * them. The functions share nothing but constant tables.
 */
#include "settings/retail_key_names.h"

#include <array>

namespace quarrion::settings {
namespace {

struct KeyId {
    std::uint32_t code;
    std::string_view id;
};

// Codes outside the letter, digit and function-key ranges.
constexpr KeyId named_keys[] = {
    {40, "RETURN"},       {41, "ESCAPE"},    {42, "BACKSPACE"}, {43, "TAB"},
    {44, "SPACE"},        {45, "MINUS"},     {46, "EQUAL"},     {47, "BRACKETLEFT"},
    {48, "BRACKETRIGHT"}, {49, "BACKSLASH"}, {50, "HASH"},      {51, "SEMICOLON"},
    {52, "APOSTROPHE"},   {53, "GRAVE"},     {54, "COMMA"},     {55, "PERIOD"},
    {56, "SLASH"},        {57, "CAPS_LOCK"}, {70, "PRINT"},     {71, "SCROLLLOCK"},
    {72, "PAUSE"},        {73, "INSERT"},    {74, "HOME"},      {75, "PAGE_UP"},
    {76, "DELETE"},       {77, "END"},       {78, "PAGE_DOWN"}, {79, "RIGHT"},
    {80, "LEFT"},         {81, "DOWN"},      {82, "UP"},        {83, "NUM_LOCK"},
    {84, "DIVIDE"},       {85, "MULTIPLY"},  {86, "SUBTRACT"},  {87, "ADD"},
    {88, "ENTER"},        {98, "0"},         {99, "DECIMAL"},   {100, "BACKSLASH"},
    {101, "MENU"},        {224, "CTRL"},     {225, "SHIFT"},    {226, "LALT"},
    {227, "LWINDOWS"},    {228, "RCTRL"},    {229, "RSHIFT"},   {230, "RALT"},
    {231, "RWINDOWS"},
};

constexpr std::string_view letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                        "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                        "S", "T", "U", "V", "W", "X", "Y", "Z"};
// Zero comes last because the codes run that way: 30 gives "1" and 39 gives "0". Codes 89 to 97
// reuse the first nine entries, and 98 gets its "0" from named_keys.
constexpr std::string_view digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
constexpr std::string_view function_keys[] = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// Falls back to the identifier itself when the lookup is empty, finds nothing or returns an empty
// text.
std::string resolved(std::string_view id, const KeyTextLookup& lookup) {
    if (lookup) {
        const std::optional<std::string> text = lookup(id);
        if (text && !text->empty()) return *text;
    }
    return std::string(id);
}

// Folds both codes before comparing, so either side may hold the right-hand key: 228 becomes 224
// and 229 becomes 225. The two Alt keys, 226 and 230, stay distinct.
bool same_key(std::uint32_t bound, std::uint32_t pressed) {
    const auto fold = [](std::uint32_t code) {
        return code == 228 ? 224u : code == 229 ? 225u : code;
    };
    return fold(bound) == fold(pressed);
}

}  // namespace

std::string_view retail_key_name_id(std::uint32_t code) {
    // Each range test also bounds the array index below it: here 4 gives index 0, "A", and 29
    // gives index 25, "Z".
    if (code >= 4 && code <= 29) return letters[code - 4];
    if (code >= 30 && code <= 39) return digits[code - 30];
    if (code >= 58 && code <= 69) return function_keys[code - 58];
    if (code >= 89 && code <= 97) return digits[code - 89];
    // The second block of function keys continues at index 12: 104 gives "F13" and 115 gives
    // "F24".
    if (code >= 104 && code <= 115) return function_keys[code - 104 + 12];
    for (const KeyId& key : named_keys)
        if (key.code == code) return key.id;
    return {};
}

std::string_view retail_key_string_id(std::uint32_t code) {
    switch (code) {
        case 53:
            return "QUOTELEFT";
        case 228:
            return "CTRL";
        case 229:
            return "SHIFT";
        default:
            return retail_key_name_id(code);
    }
}

std::string retail_key_name(std::uint32_t code, const KeyTextLookup& lookup) {
    const std::string_view id = retail_key_string_id(code);
    if (id.empty()) return std::to_string(code);
    return resolved(id, lookup);
}

std::string retail_binding_name(InputBinding binding, const KeyTextLookup& lookup) {
    switch (binding.kind) {
        case InputBindingKind::keyboard:
            return retail_key_name(binding.code, lookup);
        case InputBindingKind::mouse:
            if (binding.code == 1) return resolved("LMB", lookup);
            if (binding.code == 3) return resolved("RMB", lookup);
            // Other buttons are numbered without a lookup, so button 2 shows as "MOUSE 2" here but
            // is "MMB" in retail_binding_name_id.
            return "MOUSE " + std::to_string(binding.code);
        default:
            return {};
    }
}

std::string retail_binding_name_id(InputBinding binding) {
    // A keyboard code in this range but without a name gives an empty string; a code outside it
    // falls through to "NONE".
    if (binding.kind == InputBindingKind::keyboard && binding.code >= 1 && binding.code <= 511)
        return std::string(retail_key_name_id(binding.code));
    if (binding.kind == InputBindingKind::mouse && binding.code >= 1 && binding.code <= 32) {
        constexpr std::array<std::string_view, 3> named = {"LMB", "MMB", "RMB"};
        if (binding.code <= named.size()) return std::string(named[binding.code - 1]);
        return "MOUSE" + std::to_string(binding.code);
    }
    return "NONE";
}

bool retail_key_matches(const ControlsSettings& controls, ControlAction action,
                        std::uint32_t code) {
    const InputBinding binding = controls.binding(action);
    // The kind is tested first because mouse buttons have codes too, and an equal number must not
    // count as a key press.
    return binding.kind == InputBindingKind::keyboard && same_key(binding.code, code);
}

}  // namespace quarrion::settings
