#pragma once
// Variants of scripted weapon skins (the options a player picks, such as the
// sight) and the player's saved choices in "skin-variants.json".
//
// A skin's description file may hold a "variants" list, in display order:
//   {"id": "sight", "label": "Sight", "default": "dot",
//    "choices": [{"id": "dot", "label": "Red dot", "script": 0},
//                {"id": "scope", "label": "Scope", "script": 1, "zoom": 4}]}
// "script" (integer 0..255, default 0) is what the skin script reads for the
// choice through Option(id); "zoom" (0 for none, else a fixed sight
// magnification 1..16) fixes the sight's zoom while the choice is in force.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quarrion::world {

// Option id to choice id.
using SkinVariantSelection = std::map<std::string, std::string>;

namespace skin_variant_limits {
inline constexpr std::size_t max_options = 32;
inline constexpr std::size_t max_choices = 64;
inline constexpr std::size_t max_saved_skins = 1024;
inline constexpr std::size_t max_saved_options = 64;
inline constexpr std::size_t max_id_bytes = 64;
inline constexpr std::size_t max_description_bytes = 256 * 1024;
inline constexpr std::size_t max_preferences_bytes = 1024 * 1024;
inline constexpr double max_zoom = 16.0;
}  // namespace skin_variant_limits

struct SkinVariantChoice {
    std::string id;
    std::string label;
    std::uint8_t script_value = 0;
    double zoom = 0.0;  // fixed sight magnification; 0 for none
};

struct SkinVariantOption {
    std::string id;
    std::string label;
    std::string default_choice;
    std::vector<SkinVariantChoice> choices;  // never empty once read

    // The choice the map names for this option, else the default, else the first.
    const SkinVariantChoice& selected(const SkinVariantSelection& choices) const;
};

struct SkinVariantDefinition {
    std::vector<SkinVariantOption> options;
};

// The variant in force for a selection: every option's chosen choice, the
// values the script reads and the largest fixed zoom among them (0 for none).
struct SkinVariant {
    SkinVariantSelection choices;
    std::map<std::string, std::uint8_t> script_values;
    double zoom = 0.0;
};
SkinVariant resolve_skin_variant(const SkinVariantDefinition& definition,
                                 const SkinVariantSelection& selection);

// Reads the "variants" list of a skin description file. Throws
// std::runtime_error naming the problem ("Missing default skin variant",
// "Invalid script option", "Invalid fixed sight magnification", ...); callers
// outside the skin code catch it where they call.
SkinVariantDefinition load_skin_variants(const std::filesystem::path& path);

// The world session's zoom level for a fixed sight magnification: the level at
// which the field of view (75 - 37.5 x level degrees) is 75 / zoom; 0 for a
// magnification of 1 or less.
double skin_variant_zoom_target(double zoom);

// The player's saved choices, by skin (cosmetic) id. Main thread only.
// File: {"version": 1, "skins": {"<skin id>": {"<option id>": "<choice id>"}}}.
class SkinVariantPreferences {
public:
    explicit SkinVariantPreferences(std::filesystem::path file);

    // Reads the file; a missing file is empty preferences. False with `error`
    // set on a broken file (the preferences are left empty then).
    bool load(std::string& error);
    SkinVariantSelection selection(const std::string& skin_id) const;
    // Keeps only choices the definition knows, stores them and rewrites the
    // whole file atomically; on failure memory keeps the previous choices.
    bool set(const std::string& skin_id, const SkinVariantDefinition& definition,
             const SkinVariantSelection& choices, std::string& error);
    std::uint64_t revision() const { return revision_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, SkinVariantSelection> skins_;
    std::uint64_t revision_ = 0;
};

}  // namespace quarrion::world
