/*
 * Turns menu and confirmation models into snapshots, and snapshots into draw lists. The per-frame
 * build and the warm-up walk share one guarded builder, so a snapshot refused in either gives an
 * empty list rather than an exception. Texture collection runs on top of the tab walk and reads
 * asset names back out of the finished draw commands. The conflict text is a separate step that
 * edits a snapshot already made, so it has to run before that snapshot is built. No state is kept
 * here between calls.
 */
#include "frontend/settings/settings_screen.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "core/diagnostic.h"
#include "frontend/hud/retail_template.h"
#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"

namespace quarrion::frontend {

ui::DrawList build_settings_screen(const SettingsPresentationSnapshot& snapshot,
                                   const SettingsPresentationContext& context) {
    // Only std::invalid_argument is absorbed; any other exception still reaches the caller.
    try {
        return SettingsPresentation{}.build(snapshot, context);
    } catch (const std::invalid_argument& refused) {
        core::diagnostic(
            "settings", std::string("settings screen was not drawn this frame: ") + refused.what());
        return {};
    }
}

std::vector<ui::DrawList> settings_screen_tab_lists(const SettingsMenuModel& menu,
                                                    const SettingsPresentationContext& context) {
    // Declared before the walker bound to it, so it is destroyed after it.
    settings::SettingsSession scratch = menu.session();
    SettingsMenuModel walker = menu.rebound(scratch);
    std::vector<ui::DrawList> lists;
    for (auto tab : {settings::SettingsTab::main, settings::SettingsTab::graphics,
                     settings::SettingsTab::controls}) {
        walker.set_active_tab(tab);
        // Each tab adds a list even when its build is refused, so the result has three entries,
        // some possibly empty.
        lists.push_back(
            build_settings_screen(presentation_snapshot(walker.presentation()), context));
    }
    return lists;
}

std::vector<std::string> settings_screen_textures(const SettingsMenuModel& menu,
                                                  const SettingsPresentationContext& context) {
    std::vector<std::string> textures;
    for (const ui::DrawList& list : settings_screen_tab_lists(menu, context)) {
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            // Commands other than sprites give a null pointer and are skipped. Sprites using a, b,
            // a yield a, b.
            if (sprite &&
                std::find(textures.begin(), textures.end(), sprite->asset) == textures.end())
                textures.push_back(sprite->asset);
        }
    }
    return textures;
}

SettingsPresentationSnapshot confirmation_snapshot(const ResolutionConfirmationModel& model) {
    using State = SettingsPresentationVisualState;
    SettingsPresentationSnapshot snapshot;
    snapshot.mode = 1;
    snapshot.countdown_seconds = model.seconds_remaining();
    // Pressed is tested first, so a button both pressed and hovered shows as pressed.
    snapshot.done.visual_state = model.keep_pressed()   ? State::pressed
                                 : model.keep_hovered() ? State::highlighted
                                                        : State::normal;
    snapshot.cancel.visual_state = model.revert_pressed()   ? State::pressed
                                   : model.revert_hovered() ? State::highlighted
                                                            : State::normal;
    return snapshot;
}

std::optional<std::string> binding_conflict_line(const SettingsMenuPresentation& presentation,
                                                 const SettingsTextLookup& localize,
                                                 const settings::KeyTextLookup& key_names) {
    const auto& capture = presentation.capture;
    // All three are dereferenced below, so each must be present.
    if (!capture || !capture->refusal || !capture->rejected_binding) return std::nullopt;
    // Calling an empty std::function would throw. This also suppresses the fixed English line
    // below, which needs no lookup.
    if (!localize) return std::nullopt;
    std::string_view label;
    // Reserved wins even if a conflicting action is set as well.
    if (capture->refusal->status == settings::BindingAssignStatus::reserved)
        label = "INVENTORY_SLOTS";
    else if (capture->refusal->conflicting_action)
        label = settings_control_action_label(*capture->refusal->conflicting_action);
    std::string key = settings::retail_binding_name(*capture->rejected_binding, key_names);
    // An input no action can hold has no holder to name; the player still
    // learns why the wait goes on.
    if (label.empty()) return key + " cannot be bound.";
    // The key is moved from here, so it must not be read afterwards.
    const std::string arguments[] = {std::move(key), localize(label)};
    return format_retail_template(localize("A959"), arguments);
}

void apply_binding_conflict_text(const SettingsMenuPresentation& presentation,
                                 SettingsPresentationSnapshot& snapshot,
                                 const SettingsTextLookup& localize,
                                 const settings::KeyTextLookup& key_names) {
    // Without a line, the snapshot keeps its existing message and error flag.
    if (auto line = binding_conflict_line(presentation, localize, key_names)) {
        snapshot.message = std::move(*line);
        snapshot.message_is_error = true;
    }
}

std::optional<unsigned> binding_mouse_button(platform::MouseButton button) {
    const auto code = static_cast<unsigned>(button);
    // Codes 1 and 5 pass through unchanged, while 0 and 6 give nothing.
    if (code >= 1 && code <= 5) return code;
    return std::nullopt;
}

}  // namespace quarrion::frontend
