#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "apps/asset_installer/installer_context.h"

struct SDL_Window;

namespace quarrion::installer {

// The client's plain start: search, then ask and attempt until an attempt
// installs (0) or the player cancels (2). A choice box that cannot be shown
// ends the run with 1.
int run_choice_flow(SDL_Window* window, const Context& context, const std::string& manifest_address,
                    const std::optional<std::filesystem::path>& report);

}  // namespace quarrion::installer
