#pragma once
// The key names of the bindings in force: a key's text in the active
// language, or nothing, so that callers fall back to their own names. The
// HUD, the overlays, the tutorial and the editor name keys through these
// without the settings room's header, whose changes then leave them be.
//
// Reads the catalogue and the controls handed in; frontend thread only.
#include <string>

#include "frontend/hud/retail_input_rules.h"
#include "settings/client_settings.h"
#include "settings/retail_key_names.h"

namespace quarrion::frontend {

class LocalizationCatalog;

// The catalogue's text of a key, read when asked; the catalogue outlives
// the lookup.
settings::KeyTextLookup retail_string_lookup(const LocalizationCatalog& localization);
std::string retail_key_name_for(const LocalizationCatalog& localization,
                                const settings::ControlsSettings& controls,
                                settings::ControlAction action);
ControlKeyNames control_key_names(const LocalizationCatalog& localization,
                                  const settings::ControlsSettings& controls);

}  // namespace quarrion::frontend
