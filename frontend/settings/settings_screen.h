#pragma once
// What the frontend does around the settings screen's model and presentation:
// the guarded per-frame build, the texture list for preloading, the
// resolution confirmation's snapshot, the binding conflict line and the mouse
// buttons a binding can capture.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/settings_presentation.h"
#include "platform/window_port.h"
#include "settings/retail_key_names.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class ResolutionConfirmationModel;
class SettingsMenuModel;

// A key's localised words (catalogue, then the built-in English text).
using SettingsTextLookup = std::function<std::string(std::string_view key)>;

// SettingsPresentation::build for one frame. A snapshot or window the
// presentation refuses (a minimised, zero-size window) gives one diagnostic
// line and an empty list instead of ending the client.
ui::DrawList build_settings_screen(const SettingsPresentationSnapshot& snapshot,
                                   const SettingsPresentationContext& context);

// The settings screen on each of its three tabs, for the start-up warm-up.
// The tabs are walked on a copy of the menu over a copy of its session, so
// the live menu keeps its focus, capture, typing and queued effects.
std::vector<ui::DrawList> settings_screen_tab_lists(const SettingsMenuModel& menu,
                                                    const SettingsPresentationContext& context);

// Every texture of those three lists, each once, in first-use order.
std::vector<std::string> settings_screen_textures(const SettingsMenuModel& menu,
                                                  const SettingsPresentationContext& context);

// The resolution confirmation screen's snapshot: its countdown and the keep
// (done) and revert (cancel) button states.
SettingsPresentationSnapshot confirmation_snapshot(const ResolutionConfirmationModel& model);

// The explanation of a refused captured binding ("A959" filled with the key's
// name and the label of the action holding it, or of the inventory slots for
// a reserved key); nothing when the menu shows no refusal.
std::optional<std::string> binding_conflict_line(const SettingsMenuPresentation& presentation,
                                                 const SettingsTextLookup& localize,
                                                 const settings::KeyTextLookup& key_names);

// The binding conflict line, when there is one, as the snapshot's error message.
void apply_binding_conflict_text(const SettingsMenuPresentation& presentation,
                                 SettingsPresentationSnapshot& snapshot,
                                 const SettingsTextLookup& localize,
                                 const settings::KeyTextLookup& key_names);

// The mouse binding code of a platform button (1 to 5); nothing for no button.
std::optional<unsigned> binding_mouse_button(platform::MouseButton button);

}  // namespace quarrion::frontend
