/*
 * Swaps the quality folder in a relative asset path for that of the wanted tier.
 */
#include "render/texture_quality.h"

#include <string>
#include <vector>

namespace quarrion::render {

std::filesystem::path texture_quality_asset(std::filesystem::path path, TextureQualityTier tier) {
    if (path.empty() || path.has_root_directory()) return path;
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : path) {
        // A parent step could cancel the very folder being swapped.
        if (part == "..") return path;
        if (part == "." || part.empty()) continue;
        parts.push_back(part);
    }
    // Three parts are the least, so png/low alone is left as it is, while ./png/low/a.png at high
    // becomes png/high/a.png.
    if (parts.size() < 3 || parts[0] != "png" ||
        (parts[1] != "low" && parts[1] != "med" && parts[1] != "high"))
        return path;
    std::filesystem::path result = "png";
    switch (tier) {
        case TextureQualityTier::low:
            result /= "low";
            break;
        case TextureQualityTier::high:
            result /= "high";
            break;
        default:
            result /= "med";
            break;
    }
    for (std::size_t i = 2; i < parts.size(); ++i)
        result /= parts[i];
    return result;
}

}  // namespace quarrion::render
