#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/client_settings.h"

namespace quarrion::settings {

// Translates a key identifier ("SPACE", "LMB") into the player's language; may
// be empty. No value and an empty text both mean "no translation".
using KeyTextLookup = std::function<std::optional<std::string>(std::string_view)>;

// The untranslated identifier of a scancode ("A", "SPACE", "RCTRL"); empty when
// the key has none.
std::string_view retail_key_name_id(std::uint32_t code);
// The identifier a key is shown through: as retail_key_name_id, except that
// 53 is "QUOTELEFT" and either Ctrl or Shift key shows as "CTRL" or "SHIFT".
std::string_view retail_key_string_id(std::uint32_t code);

// The text to show for a key: the translation of its display identifier, the
// identifier itself, or the code in decimal when it has none.
std::string retail_key_name(std::uint32_t code, const KeyTextLookup& lookup);
// The text to show for a binding; empty for an unbound action.
std::string retail_binding_name(InputBinding binding, const KeyTextLookup& lookup);
// The untranslated identifier of a binding ("SPACE", "MMB", "MOUSE4", "NONE").
std::string retail_binding_name_id(InputBinding binding);

// Whether a pressed key triggers the action; the left and right Ctrl keys count
// as one, and so do the two Shift keys.
bool retail_key_matches(const ControlsSettings& controls, ControlAction action, std::uint32_t code);

}  // namespace quarrion::settings
