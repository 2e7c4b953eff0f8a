#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend {

// One editable element of a screen's draw list.
struct UiLayoutElement {
    std::string id;
    ui::DrawRect rect;  // design pixels
    std::uint64_t command_index = 0;
};

// The per-screen layout overrides of "ui-layout.json": element ids, derived
// from the commands a screen draws, mapped to rectangles in design pixels.
// The file is hand-edited, so every load is bounded and a failed one keeps the
// previous overrides. Main thread only.
class UiLayoutStore {
public:
    explicit UiLayoutStore(std::filesystem::path path);

    const std::filesystem::path& path() const { return file; }
    bool load();
    bool save();
    // Never replaces unsaved changes; loads when the file's time changed.
    bool reload_if_changed();
    bool dirty() const { return dirty_; }
    std::size_t override_count() const { return overrides.size(); }
    std::string_view last_error() const { return error; }

    void set(const std::string& id, ui::DrawRect rect);
    bool erase(std::string_view id);

    // The canvas-space sprites and texts with a valid rectangle, in draw order.
    std::vector<UiLayoutElement> elements(std::string_view screen, const ui::DrawList& list) const;
    void apply(std::string_view screen, ui::DrawList& list) const;

private:
    std::filesystem::path file;
    std::map<std::string, ui::DrawRect, std::less<>> overrides;
    std::optional<std::filesystem::file_time_type> modification_time;
    bool dirty_ = false;
    std::string error;
};

// A name part of an element id: letters, digits, '-', '.' and '_' kept, every
// other byte '_', at most 96 characters, "unnamed" when empty.
std::string layout_component(std::string_view text);

// Finite, sizes at least 1, and every value within 100,000 design pixels.
bool is_valid_layout_rect(const ui::DrawRect& rect);

}  // namespace quarrion::frontend
