#pragma once
#include <filesystem>

#include "render/ui_types.h"

namespace quarrion::render {

// Maps png/<low|med|high>/rest to the folder of tier; any other path comes back
// unchanged. Pure; any thread.
std::filesystem::path texture_quality_asset(std::filesystem::path path, TextureQualityTier tier);

}  // namespace quarrion::render
