// Settings as the shell loads them at start; the settings menu glue extends
// this with the side stores and the menu.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::load_settings() {
    status_message.clear();
    settings_store = std::make_unique<settings::TomlSettingsStore>(config.settings_file);
    settings::SettingsLoadResult loaded = settings_store->load();
    settings::ClientSettings values =
        loaded.loaded ? std::move(loaded.settings) : settings::retail_default_settings();
    if (!loaded.loaded) status_message = loaded.error;
    if (!localization.set_active_locale(values.main.language))
        values.main.language = std::string(localization.active_locale());
    settings = settings::SettingsSession(values);
    committed_snapshot = values;
    applied_settings = values;
}

void NativeFrontendModule::Impl::apply_player_language() {
    localization.set_active_locale(applied_settings.main.language);
}

}  // namespace quarrion::frontend
