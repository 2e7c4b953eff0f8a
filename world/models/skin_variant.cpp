/*
 * Reads the configurable options of a skin from its JSON description, combines them with a
 * player's picks, and keeps those picks in a preferences file. A definition from
 * load_skin_variants goes to resolve_skin_variant, which asks each option for its selected choice
 * and merges the results into one SkinVariant. SkinVariantPreferences supplies the selection by
 * skin id and checks new picks against the definition before saving them. A bad description raises
 * std::runtime_error, while the preferences methods return false and fill an error string.
 */
#include "world/models/skin_variant.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/asset_reads.h"
#include "core/json_nesting.h"
#include "updater/file_util.h"

namespace quarrion::world {

namespace {

// The limit counts bytes, not characters, so an id with multi-byte UTF-8 text reaches it sooner.
bool valid_id(const nlohmann::json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return !text.empty() && text.size() <= skin_variant_limits::max_id_bytes;
}

// A value of the wrong type counts as absent here: a label given as a number yields the fallback
// rather than an error.
std::string text_or(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

SkinVariantChoice read_choice(const nlohmann::json& entry) {
    // The object test must come first, because value() throws the JSON library's own type error on
    // anything else. An absent id becomes null, which valid_id refuses.
    if (!entry.is_object() || !valid_id(entry.value("id", nlohmann::json())))
        throw std::runtime_error("Invalid skin variant choice");
    SkinVariantChoice choice;
    choice.id = entry["id"].get<std::string>();
    choice.label = text_or(entry, "label", choice.id);
    if (const auto it = entry.find("script"); it != entry.end()) {
        // Only integers from 0 to 255 pass, so the narrowing cast below loses nothing. 255 is
        // kept, while 256, -1 and 3.0 are refused, the last because JSON parses it as a
        // floating-point number.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > 255)
            throw std::runtime_error("Invalid script option");
        choice.script_value = static_cast<std::uint8_t>(it->get<std::int64_t>());
    }
    if (const auto it = entry.find("zoom"); it != entry.end()) {
        // A value that is not a number becomes -1, which the range test below refuses along with
        // real bad values. 0 passes as a special case, and 0.5 fails because magnifications start
        // at 1.
        const double zoom = it->is_number() ? it->get<double>() : -1.0;
        if (!std::isfinite(zoom) ||
            !(zoom == 0.0 || (zoom >= 1.0 && zoom <= skin_variant_limits::max_zoom)))
            throw std::runtime_error("Invalid fixed sight magnification");
        choice.zoom = zoom;
    }
    return choice;
}

SkinVariantOption read_option(const nlohmann::json& entry) {
    if (!entry.is_object() || !valid_id(entry.value("id", nlohmann::json())))
        throw std::runtime_error("Invalid skin variant option");
    SkinVariantOption option;
    option.id = entry["id"].get<std::string>();
    option.label = text_or(entry, "label", option.id);
    const auto choices = entry.find("choices");
    if (choices == entry.end() || !choices->is_array() || choices->empty() ||
        choices->size() > skin_variant_limits::max_choices)
        throw std::runtime_error("Invalid skin variant choices");
    for (const auto& c : *choices) {
        SkinVariantChoice choice = read_choice(c);
        // Selections store a choice by its id alone, so two choices with one id could not be told
        // apart.
        for (const auto& known : option.choices)
            if (known.id == choice.id) throw std::runtime_error("Duplicate skin variant choice");
        option.choices.push_back(std::move(choice));
    }
    option.default_choice = text_or(entry, "default", "");
    // The default has to name one of the choices just read, which gives selected() a match to fall
    // back on for options that come from a file.
    bool found = false;
    for (const auto& choice : option.choices)
        found = found || choice.id == option.default_choice;
    if (!found) throw std::runtime_error("Missing default skin variant");
    return option;
}

}  // namespace

// Tries the player's pick, then the default, then the first choice. A pick whose id the option no
// longer lists is passed over, so old saved selections stay usable. The result refers into this
// option's choices, so the option must outlive it.
const SkinVariantChoice& SkinVariantOption::selected(const SkinVariantSelection& selection) const {
    static const SkinVariantChoice none;  // only for an option never read from a file
    if (choices.empty()) return none;
    if (const auto it = selection.find(id); it != selection.end())
        for (const auto& choice : choices)
            if (choice.id == it->second) return choice;
    for (const auto& choice : choices)
        if (choice.id == default_choice) return choice;
    return choices.front();
}

// Each option contributes exactly one choice, picked or default. Selection entries for options the
// definition lacks have no effect.
SkinVariant resolve_skin_variant(const SkinVariantDefinition& definition,
                                 const SkinVariantSelection& selection) {
    SkinVariant variant;
    for (const auto& option : definition.options) {
        const SkinVariantChoice& choice = option.selected(selection);
        variant.choices[option.id] = choice.id;
        variant.script_values[option.id] = choice.script_value;
        // The strongest magnification wins whatever the option order: choices with 2 and 4 give 4.
        variant.zoom = std::max(variant.zoom, choice.zoom);
    }
    return variant;
}

SkinVariantDefinition load_skin_variants(const std::filesystem::path& path) {
    // The error_code overload keeps a missing file from throwing here, so the failed read is
    // recorded too before the exception below.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    core::record_asset_read(path, !ec);
    if (ec) throw std::runtime_error("Skin description cannot be read: " + path.string());
    // Checked before the file is opened, so an oversized description is not read into memory.
    if (size > skin_variant_limits::max_description_bytes)
        throw std::runtime_error("Skin description is too large: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Skin description cannot be read: " + path.string());
    nlohmann::json document;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // Nesting is checked on the raw text before the parser builds anything from it. The throw
        // lands in the catch below and gets the same prefix as a syntax error.
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        document = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Skin description is not valid JSON: ") + e.what());
    }
    if (!document.is_object()) throw std::runtime_error("Skin description is not a JSON object");
    SkinVariantDefinition definition;
    const auto variants = document.find("variants");
    // A skin without variants is valid and gets an empty definition. A "variants" key that holds
    // null is present, so it fails the array test below.
    if (variants == document.end()) return definition;
    if (!variants->is_array() || variants->size() > skin_variant_limits::max_options)
        throw std::runtime_error("Invalid skin variant list");
    for (const auto& entry : *variants) {
        SkinVariantOption option = read_option(entry);
        // Option ids are the keys of the selection and of both maps in SkinVariant, so a repeat
        // would overwrite the earlier option's entry.
        for (const auto& known : definition.options)
            if (known.id == option.id) throw std::runtime_error("Duplicate skin variant option");
        definition.options.push_back(std::move(option));
    }
    return definition;
}

// Maps a magnification to a value that rises from 0 towards 2 without reaching it in the usual
// range: 2 gives 2 * (1 - 1/2) = 1, and 4 gives 1.5. Anything up to 1, or not finite, gives 0,
// which also keeps the division away from zero.
double skin_variant_zoom_target(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 1.0) return 0.0;
    return 2.0 * (1.0 - 1.0 / zoom);
}

SkinVariantPreferences::SkinVariantPreferences(std::filesystem::path file)
    : file_(std::move(file)) {}

bool SkinVariantPreferences::load(std::string& error) {
    // Counted up before anything can fail, because the clear below already changes what
    // selection() returns. After a failed load the object holds no picks.
    ++revision_;
    skins_.clear();
    std::error_code ec;
    // No preferences file yet is a success with no saved picks.
    if (!std::filesystem::exists(file_, ec)) return true;
    const auto size = std::filesystem::file_size(file_, ec);
    if (ec || size > skin_variant_limits::max_preferences_bytes) {
        error = "Could not read skin choices: " + file_.string();
        return false;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        error = "Could not read skin choices: " + file_.string();
        return false;
    }
    try {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        const nlohmann::json document = nlohmann::json::parse(text);
        const auto skins = document.is_object() ? document.find("skins") : document.end();
        if (skins == document.end() || !skins->is_object())
            throw std::runtime_error("the \"skins\" object is missing");
        // Filled separately and moved into skins_ only once the whole document has been read, so
        // an exception midway leaves no partial set.
        std::map<std::string, SkinVariantSelection> read;
        for (const auto& [skin, options] : skins->items()) {
            if (!options.is_object()) continue;
            // Skins past the limit are dropped without an error, whereas set() refuses to add one.
            // Malformed entries are skipped and do not count towards it.
            if (read.size() >= skin_variant_limits::max_saved_skins) break;
            SkinVariantSelection selection;
            for (const auto& [option, choice] : options.items()) {
                if (!choice.is_string() ||
                    selection.size() >= skin_variant_limits::max_saved_options)
                    continue;
                // Ids are not compared with any definition here, since none is at hand; selected()
                // passes over those that no longer match.
                selection[option] = choice.get<std::string>();
            }
            read[skin] = std::move(selection);
        }
        skins_ = std::move(read);
    } catch (const std::exception& e) {
        error = "Could not read skin choices: " + std::string(e.what());
        return false;
    }
    return true;
}

// Returns a copy, empty for an unknown skin, which makes every option resolve to its default.
SkinVariantSelection SkinVariantPreferences::selection(const std::string& skin_id) const {
    const auto it = skins_.find(skin_id);
    return it == skins_.end() ? SkinVariantSelection{} : it->second;
}

bool SkinVariantPreferences::set(const std::string& skin_id,
                                 const SkinVariantDefinition& definition,
                                 const SkinVariantSelection& choices, std::string& error) {
    if (definition.options.empty()) {
        error = "This skin has no configurable variants";
        return false;
    }
    // Only picks that match a listed option and choice are kept. The result replaces the skin's
    // whole entry instead of merging with it, so an option left out of choices loses its earlier
    // pick.
    SkinVariantSelection kept;
    for (const auto& option : definition.options) {
        const auto it = choices.find(option.id);
        if (it == choices.end()) continue;
        for (const auto& choice : option.choices)
            if (choice.id == it->second) kept[option.id] = choice.id;
    }
    if (kept.size() > skin_variant_limits::max_saved_options) {
        error = "Too many saved skin options";
        return false;
    }
    // At the limit a skin that already has an entry can still be changed; only a new one is
    // refused.
    if (!skins_.contains(skin_id) && skins_.size() >= skin_variant_limits::max_saved_skins) {
        error = "Too many saved skin options";
        return false;
    }
    // The new picks go into skins_ first because the file is written from the whole map. This copy
    // lets both failure paths below put the old state back, so memory does not run ahead of the
    // file.
    auto previous = skins_;
    skins_[skin_id] = std::move(kept);
    nlohmann::json skins = nlohmann::json::object();
    for (const auto& [skin, selection] : skins_) {
        nlohmann::json options = nlohmann::json::object();
        for (const auto& [option, choice] : selection)
            options[option] = choice;
        skins[skin] = std::move(options);
    }
    const nlohmann::json document = {{"version", 1}, {"skins", std::move(skins)}};
    // An id that is not UTF-8 text cannot be written as JSON; refuse it rather
    // than let the serialiser's exception out.
    std::string text;
    try {
        text = document.dump(2) + "\n";
    } catch (const std::exception&) {
        skins_ = std::move(previous);
        error = "Could not save skin choices";
        return false;
    }
    std::string write_error;
    if (!updater::write_file_atomic(file_, text, write_error)) {
        skins_ = std::move(previous);
        error = "Could not save skin choices";
        return false;
    }
    // Reached only after the write succeeded, so a refused or failed set() leaves the revision as
    // it was.
    ++revision_;
    return true;
}

}  // namespace quarrion::world
