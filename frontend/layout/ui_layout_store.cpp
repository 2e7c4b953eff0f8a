/*
 * Keeps a map from element id to rectangle, reads and writes it as JSON, and lays it over a
 * screen's draw commands. Ids are not stored in the commands: elements() derives them from the
 * screen, the content and the order, and both apply() and the editor rely on it giving the same
 * answer. Edits through set() and erase() mark the map dirty, which holds back reload_if_changed()
 * until a save or load succeeds. A failed load or save returns false, leaves its reason in the
 * error text and keeps the overrides as they were.
 */
#include "frontend/layout/ui_layout_store.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "core/json_nesting.h"
#include "updater/file_util.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uintmax_t max_layout_file_bytes = 2 * 1024 * 1024;
constexpr std::size_t max_overrides = 8'192;
// Leaves room for the longest id elements() can build: 96 for the screen, 1 for the slash, 7 for
// "sprite.", 96 for the name, 1 for the "#" and 20 digits make 221 bytes.
constexpr std::size_t max_id_bytes = 320;
constexpr std::size_t max_component_chars = 96;
constexpr double max_coordinate = 100'000.0;

// The slash and the "#" are not name bytes, so inside an id they appear only as the separators
// elements() adds.
bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The command's rectangle when it is an editable element, with its base name.
std::optional<std::pair<std::string, ui::DrawRect>> editable(const ui::DrawCommand& command) {
    if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
        // A command refused here takes no occurrence number, so it does not shift the ids of the
        // others.
        if (sprite->space != ui::CoordinateSpace::Canvas || !is_valid_layout_rect(sprite->rect))
            return std::nullopt;
        return std::pair{"sprite." + layout_component(sprite->asset), sprite->rect};
    }
    if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
        if (text->space != ui::CoordinateSpace::Canvas || !is_valid_layout_rect(text->rect))
            return std::nullopt;
        // The id comes from the text itself, so an override no longer matches once the element
        // shows a different text.
        return std::pair{"text." + layout_component(text->text), text->rect};
    }
    return std::nullopt;
}

// A missing member becomes NaN, which the rectangle check then refuses. A member that is not a
// number throws, and load() catches it.
double number_or_nan(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? std::numeric_limits<double>::quiet_NaN() : it->get<double>();
}

std::optional<fs::file_time_type> write_time(const fs::path& file) {
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return time;
}

}  // namespace

// Works on bytes: "png/ui/a b.png" becomes "png_ui_a_b.png", and a multi-byte character becomes
// several underscores. Different texts can end up equal, and the occurrence number in elements()
// then tells them apart.
std::string layout_component(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (out.size() == max_component_chars) break;
        out += is_name_byte(c) ? c : '_';
    }
    return out.empty() ? "unnamed" : out;
}

bool is_valid_layout_rect(const ui::DrawRect& r) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
        return false;
    // The least size of 1 is also where the editor's resizing stops. The upper limit is inclusive
    // and applies to positions on both sides of zero.
    return r.width >= 1.0 && r.height >= 1.0 && std::abs(r.x) <= max_coordinate &&
           std::abs(r.y) <= max_coordinate && r.width <= max_coordinate &&
           r.height <= max_coordinate;
}

UiLayoutStore::UiLayoutStore(fs::path path) : file(std::move(path)) {}

bool UiLayoutStore::load() {
    error.clear();
    if (file.empty()) {
        error = "UI layout path is empty";
        return false;
    }
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // A missing file is a valid empty layout, so the load succeeds and clears the overrides. This
    // is tested before ec because a missing file may set ec as well.
    if (status.type() == fs::file_type::not_found ||
        (!ec && status.type() == fs::file_type::none)) {
        overrides.clear();
        modification_time.reset();
        dirty_ = false;
        return true;
    }
    if (ec) {
        error = "cannot inspect UI layout: " + ec.message();
        return false;
    }
    const auto size = fs::file_size(file, ec);
    if (ec) {
        error = "cannot inspect UI layout size: " + ec.message();
        return false;
    }
    // Checked before reading, so an oversized file is not brought into memory.
    if (size > max_layout_file_bytes) {
        error = "UI layout exceeds the 2 MiB safety limit";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open UI layout";
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() > max_layout_file_bytes) {  // grew after its size was read
        error = "UI layout exceeds the 2 MiB safety limit";
        return false;
    }

    // Looks at the raw bytes, before the parser builds anything from them.
    if (const auto fault = core::json_nesting_fault(bytes)) {
        error = "invalid UI layout JSON: " + *fault;
        return false;
    }
    // Filled apart from the live map, so one bad entry refuses the file without touching the
    // current overrides.
    std::map<std::string, ui::DrawRect, std::less<>> loaded;
    try {
        const json root = json::parse(bytes);
        // A root that is not an object yields version 0 and is refused just below. A
        // schema_version that is not a number throws into the catch.
        const auto version = root.is_object() && root.contains("schema_version")
                                 ? root.at("schema_version").get<std::int64_t>()
                                 : 0;
        if (!root.is_object() || version != 1 || !root.contains("overrides") ||
            !root.at("overrides").is_object()) {
            error = "UI layout must contain schema_version 1 and an overrides object";
            return false;
        }
        const json& members = root.at("overrides");
        if (members.size() > max_overrides) {
            error = "UI layout contains too many overrides";
            return false;
        }
        for (const auto& [id, value] : members.items()) {
            if (id.empty() || id.size() > max_id_bytes || !value.is_object()) {
                error = "UI layout contains an invalid element id";
                return false;
            }
            const ui::DrawRect rect{number_or_nan(value, "x"), number_or_nan(value, "y"),
                                    number_or_nan(value, "width"), number_or_nan(value, "height")};
            if (!is_valid_layout_rect(rect)) {
                error = "UI layout contains an invalid rectangle for " + id;
                return false;
            }
            // The library iterates an object's members in sorted order, so each id belongs at the
            // end and the hint spares a search.
            loaded.emplace_hint(loaded.end(), id, rect);
        }
    } catch (const std::exception& e) {
        error = std::string("invalid UI layout JSON: ") + e.what();
        return false;
    }
    // Nothing can refuse the file from here on, so the map, the time and the dirty flag change
    // together.
    overrides = std::move(loaded);
    modification_time = write_time(file);
    dirty_ = false;
    return true;
}

bool UiLayoutStore::save() {
    error.clear();
    if (file.empty()) {
        error = "UI layout path is empty";
        return false;
    }
    // The file's member order is fixed and nlohmann keeps members sorted, so
    // the layout is written by hand and only names and numbers are dumped.
    std::string text =
        "{\n  \"schema_version\": 1,\n"
        "  \"coordinate_space\": \"retail_design_pixels_800x600\",\n"
        "  \"overrides\": ";
    if (overrides.empty()) {
        text += "{}";
    } else {
        text += "{\n";
        bool first = true;
        for (const auto& [id, r] : overrides) {
            if (!first) text += ",\n";
            first = false;
            // dump() adds the quotes and escapes the id.
            text += "    " + json(id).dump() + ": {\n";
            // Numbers are written so that they read back to the same double: 12 becomes 12.0. JSON
            // has no NaN or infinity, but set() and load() let only finite values into the map.
            text += "      \"x\": " + json(r.x).dump() + ",\n";
            text += "      \"y\": " + json(r.y).dump() + ",\n";
            text += "      \"width\": " + json(r.width).dump() + ",\n";
            text += "      \"height\": " + json(r.height).dump() + "\n    }";
        }
        text += "\n  }";
    }
    text += "\n}\n";

    const fs::path parent = file.parent_path();
    // A bare file name has no parent, and there is then no directory to create. One that already
    // exists is not an error.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            error = "cannot create UI layout directory: " + ec.message();
            return false;
        }
    }
    std::string write_error;
    if (!updater::write_file_atomic(file, text, write_error)) {
        // The writer's errors are told apart by their opening words, so these prefixes have to
        // match its messages. Cutting the prefix leaves only the reason; text that matches neither
        // gets the general sentence.
        const std::string replace_prefix = "cannot replace " + updater::path_to_utf8(file) + ": ";
        if (write_error.rfind(replace_prefix, 0) == 0) {
            error = "cannot replace UI layout: " + write_error.substr(replace_prefix.size());
        } else if (write_error.rfind("cannot create ", 0) == 0) {
            error = "cannot create temporary UI layout";
        } else {
            error = "failed while writing UI layout";
        }
        return false;
    }
    // Taking the new time keeps reload_if_changed() from treating our own write as a change from
    // outside.
    modification_time = write_time(file);
    dirty_ = false;
    return true;
}

// True means that nothing failed, not that something was reloaded. Unsaved edits take precedence
// over the file.
bool UiLayoutStore::reload_if_changed() {
    if (dirty_ || file.empty()) return true;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // Unlike load(), a file that has disappeared leaves the current overrides in place.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return false;
    if (status.type() == fs::file_type::none) return true;
    const auto time = write_time(file);
    if (!time) return false;
    // Any difference counts, so a file replaced by one with an older time is loaded too. A failed
    // load does not update the stored time, so the next call tries again.
    if (modification_time && *modification_time == *time) return true;
    return load();
}

void UiLayoutStore::set(const std::string& id, ui::DrawRect rect) {
    // An empty id or an invalid rectangle is dropped silently, without marking the store dirty.
    if (id.empty() || !is_valid_layout_rect(rect)) return;
    overrides[id] = rect;
    dirty_ = true;
}

bool UiLayoutStore::erase(std::string_view id) {
    const auto it = overrides.find(id);
    if (it == overrides.end()) return false;
    overrides.erase(it);
    dirty_ = true;
    return true;
}

std::vector<UiLayoutElement> UiLayoutStore::elements(std::string_view screen,
                                                     const ui::DrawList& list) const {
    std::vector<UiLayoutElement> out;
    std::map<std::string, std::uint64_t, std::less<>> occurrences;
    const std::string prefix = layout_component(screen) + "/";
    const auto commands = list.commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto element = editable(commands[i]);
        if (!element) continue;
        // Counted per base name, from 0. Two sprites "png/a.png" on the screen "main menu" become
        // "main_menu/sprite.png_a.png#0" and "main_menu/sprite.png_a.png#1".
        const std::uint64_t occurrence = occurrences[element->first]++;
        // The index counts all commands, including those skipped above, so apply() can use it on
        // the same list.
        out.push_back(
            {prefix + element->first + "#" + std::to_string(occurrence), element->second, i});
    }
    return out;
}

void UiLayoutStore::apply(std::string_view screen, ui::DrawList& list) const {
    if (overrides.empty()) return;
    const auto commands = list.mutable_commands();
    // The ids are worked out for the whole list before the first rectangle changes, so an applied
    // override cannot affect the numbering.
    for (const UiLayoutElement& element : elements(screen, list)) {
        const auto it = overrides.find(element.id);
        if (it == overrides.end() || element.command_index >= commands.size()) continue;
        std::visit(
            [&](auto& command) {
                // The visitor has to compile for every kind of command. Name plates are left out
                // here, and editable() does not return them either.
                if constexpr (!std::is_same_v<std::decay_t<decltype(command)>,
                                              ui::PlayerNamePlateDrawRequest>)
                    command.rect = it->second;
            },
            commands[element.command_index]);
    }
}

}  // namespace quarrion::frontend
