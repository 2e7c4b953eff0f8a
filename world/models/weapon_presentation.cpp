/*
 * Reads the weapon presentation file into records, tolerating bad fields but not bad JSON. The
 * loader checks size and nesting before parsing, then hands each entry with a text id to the entry
 * reader, whose small helpers turn values of the wrong type into empty results. Nothing is cached,
 * so a lookup by id loads the whole list again.
 */
#include "world/models/weapon_presentation.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/asset_reads.h"
#include "core/json_nesting.h"

namespace quarrion::world {

namespace {

// Items that are not text are dropped and the rest keep their order; a value that is not a list
// gives an empty one.
std::vector<std::string> string_list(const nlohmann::json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const auto& item : value)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// All or nothing: a list of another length, or one with a single non-number, gives no point rather
// than a partly filled one.
std::optional<std::array<float, 3>> point(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 3) return std::nullopt;
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) return std::nullopt;
        out[i] = value[i].get<float>();
    }
    return out;
}

// Both front and rear must be valid points, or the tags are dropped whole. The eye distance may be
// missing and then stays 0.
std::optional<WeaponSightTags> sight_tags(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto front = value.find("front"), rear = value.find("rear"),
               eye = value.find("eye_distance");
    if (front == value.end() || rear == value.end()) return std::nullopt;
    const auto f = point(*front), r = point(*rear);
    if (!f || !r) return std::nullopt;
    WeaponSightTags tags{*f, *r, 0.0f};
    if (eye != value.end() && eye->is_number()) tags.eye_distance = eye->get<float>();
    return tags;
}

// The caller must have checked that "id" exists and is text, because indexing a const JSON object
// with a missing key is undefined.
WeaponPresentation read_entry(const nlohmann::json& entry) {
    WeaponPresentation p;
    p.id = entry["id"].get<std::string>();
    if (auto it = entry.find("fire_gain"); it != entry.end() && it->is_number())
        p.fire_gain = it->get<float>();
    if (auto it = entry.find("fire_samples"); it != entry.end()) p.fire_samples = string_list(*it);
    // A cue whose value is not a list still gets its key, with no groups.
    if (auto it = entry.find("cues"); it != entry.end() && it->is_object())
        for (const auto& [name, groups] : it->items())
            p.cues[name] = string_list(groups);
    if (auto it = entry.find("model_sha256"); it != entry.end() && it->is_string())
        p.model_sha256 = it->get<std::string>();
    if (auto it = entry.find("sight_tags"); it != entry.end()) p.sight_tags = sight_tags(*it);
    return p;
}

}  // namespace

std::vector<WeaponPresentation> load_weapon_presentations(const std::filesystem::path& asset_root) {
    std::vector<WeaponPresentation> out;
    const std::filesystem::path file =
        asset_root.parent_path() / "client" / "cosmetics" / "weapon-presentation.json";
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Recorded ahead of the size check, so an oversized file counts as found although its content
    // is not used.
    core::record_asset_read(file, !ec);
    if (ec || size > max_weapon_presentation_bytes) return out;
    std::ifstream in(file, std::ios::binary);
    if (!in) return out;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // Thrown so that a nesting fault ends in the same handler as a parse error.
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        const nlohmann::json document = nlohmann::json::parse(text);
        if (!document.is_object()) return out;
        const auto weapons = document.find("weapons");
        if (weapons == document.end() || !weapons->is_array()) return out;
        for (const auto& entry : *weapons) {
            if (!entry.is_object()) continue;
            const auto id = entry.find("id");
            if (id == entry.end() || !id->is_string()) continue;
            out.push_back(read_entry(entry));
        }
    } catch (const std::exception&) {
        // Drops entries already read, so a failure midway gives an empty list and not a partial
        // one.
        out.clear();
    }
    return out;
}

std::optional<WeaponPresentation> weapon_presentation(const std::filesystem::path& asset_root,
                                                      std::string_view id) {
    // The loop variable is a non-const reference into a temporary list that lives until the loop
    // ends, so the match can be moved out. With duplicate ids the first entry wins.
    for (WeaponPresentation& p : load_weapon_presentations(asset_root))
        if (p.id == id) return std::move(p);
    return std::nullopt;
}

}  // namespace quarrion::world
