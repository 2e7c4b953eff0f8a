#pragma once
#include <optional>
#include <string>
#include <vector>

#include "apps/asset_installer/retail_offer.h"
#include "assets/retail_detection.h"
#include "updater/launch/first_run_plan.h"

struct SDL_Window;

namespace quarrion::installer {

inline constexpr int choice_cancel_id = 1000;

struct ChoiceButton {
    int id = 0;
    std::string label;
    bool return_default = false;
    bool escape_default = false;
};

// The box's text and buttons, built from its arguments alone.
struct ChoiceBoxContent {
    std::string title;
    std::string message;
    std::vector<ChoiceButton> buttons;  // the plan's actions in order, then Cancel
};

ChoiceBoxContent build_choice_box(const updater::FirstRunScreen& screen,
                                  const assets::RetailOffer& offer,
                                  const assets::DetectedAssetSource& detection,
                                  const std::string& last_error);

// The action of the pressed button id, or none for Cancel and unknown ids.
std::optional<updater::FirstRunAction> choice_for_button(const updater::FirstRunScreen& screen,
                                                         int pressed_id);

struct ChoiceAnswer {
    std::optional<updater::FirstRunAction> action;  // none: Cancel, Escape or closed
    std::string error;  // the box could not be shown: why; then action is none
};

// Shows the first-run choice as a modal message box over the window.
ChoiceAnswer ask_choice(SDL_Window* window, const updater::FirstRunScreen& screen,
                        const assets::RetailOffer& offer,
                        const assets::DetectedAssetSource& detection,
                        const std::string& last_error);

}  // namespace quarrion::installer
