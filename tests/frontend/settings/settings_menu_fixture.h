#pragma once
// A settings session and menu over the defaults, with the effect helpers the
// settings menu suites share.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "frontend/settings/settings_menu_model.h"

namespace quarrion::frontend::testing {

inline SettingsMenuEnvironment test_environment(
    SettingsMenuContext context = SettingsMenuContext::main_menu) {
    SettingsMenuEnvironment env;
    env.context = context;
    env.languages = {{"en", "English"}, {"de", "Deutsch"}, {"fr", "Francais"}};
    env.resolutions = {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    env.graphics_apis = {settings::GraphicsApi::opengl};
    return env;
}

struct MenuRig {
    settings::SettingsSession session{settings::retail_default_settings()};
    SettingsMenuModel menu;

    explicit MenuRig(SettingsMenuEnvironment env = test_environment())
        : menu(session, std::move(env)) {}
    MenuRig(settings::ClientSettings start, SettingsMenuEnvironment env)
        : session(start), menu(session, std::move(env)) {}
};

inline SettingsMenuEffect sound(SettingsSound s) {
    return SettingsSoundEffect{s};
}

// The queued effects' variant indices, for checks where only the order matters.
inline std::vector<std::size_t> effect_kinds(const std::vector<SettingsMenuEffect>& effects) {
    std::vector<std::size_t> kinds;
    for (const auto& effect : effects)
        kinds.push_back(effect.index());
    return kinds;
}

}  // namespace quarrion::frontend::testing
