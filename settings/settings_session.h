#pragma once
#include <optional>

#include "settings/client_settings.h"

namespace quarrion::settings {

enum class BindingAssignStatus : std::uint8_t {
    accepted,
    invalid_action,
    malformed,
    reserved,
    conflict
};

struct BindingAssignResult {
    BindingAssignStatus status = BindingAssignStatus::accepted;
    std::optional<ControlAction> conflicting_action;  // set only for a conflict
};

// The settings the client has applied and saved, and the settings menu's
// draft of them. Both are always normalised.
class SettingsSession {
public:
    explicit SettingsSession(const ClientSettings& loaded);

    const ClientSettings& committed() const { return committed_settings; }
    const ClientSettings& draft() const { return draft_settings; }
    bool dirty() const;

    // Replace one block of the draft, normalising the result.
    void set_main(MainSettings main);
    void set_graphics(GraphicsSettings graphics);
    void set_controls(ControlsSettings controls);

    // Binds the action in the draft unless the binding is malformed, reserved
    // or already held by another action. Unbinding is always accepted.
    BindingAssignResult assign_binding(ControlAction action, InputBinding binding);

    // Puts the defaults of the tab's resettable fields into the draft.
    void reset_tab(SettingsTab tab);

    // Makes the draft the committed settings; true when that changed anything.
    bool commit();
    // Throws the draft away.
    void cancel();

private:
    ClientSettings committed_settings;
    ClientSettings draft_settings;
};

}  // namespace quarrion::settings
