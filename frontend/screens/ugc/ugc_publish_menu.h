/*
 * Declares the data that input handling and drawing share. The model keeps the map records, a
 * selection held by name, one page and one dialog value, and the presentation reads them through
 * const accessors. Operations return an optional effect whose request, name or URL fields carry
 * what the frontend needs; finish_publish and finish_delete take the outcome back in. Page and
 * dialog are separate values, so the page keeps its value while a dialog is open over it.
 */
#pragma once
// The publish screen's state: a list of the local map projects, a details
// page with the chosen map's title and preview, and the dialogs around a
// publication or deletion that the frontend carries out. No input or output
// of its own; operations hand back one-shot effects.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/ugc/ugc_project_repository.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

namespace ugc_publish_limits {
// The list page draws at most this many rows, each 26 units high, from y = 155, so a full list
// ends at 155 + 13 * 26 = 493. A larger value makes the list reach further down the panel.
inline constexpr std::size_t visible_rows = 13;
inline constexpr std::size_t max_maps = 4'096;
inline constexpr std::uint64_t max_title_code_points = 200;
}  // namespace ugc_publish_limits

enum class UgcPublishPage : std::uint8_t { list = 0, details = 1 };

// One value holds the dialog, so two can't be open at once, and anything but none makes
// input_blocked() true. The presentation gives confirm_publish and confirm_delete a yes/no pair,
// publishing and deleting no button, and the other three a single OK.
enum class UgcPublishDialog : std::uint8_t {
    none = 0,
    confirm_publish = 1,
    publishing = 2,
    publish_failed = 3,
    confirm_delete = 4,
    deleting = 5,
    deleted = 6,
    delete_failed = 7,
};

struct UgcPublishRequest {
    std::string sidecar_name;
    std::string title;

    friend bool operator==(const UgcPublishRequest&, const UgcPublishRequest&) = default;
};

enum class UgcPublishEffectKind : std::uint8_t {
    open_details = 0,
    close_details = 1,
    open_publish_confirmation = 2,
    publish = 3,
    open_delete_confirmation = 4,
    delete_project = 5,
    leave_screen = 6,
    close_dialog = 7,
    open_page = 8,
    publish_failed = 9,
    delete_finished = 10,
    delete_failed = 11,
};

struct UgcPublishEffect {
    // There is no neutral kind: an effect built without setting it reads as open_details. "Nothing
    // to do" is an empty optional around the effect instead.
    UgcPublishEffectKind kind = UgcPublishEffectKind::open_details;
    // The view owns nothing, so its text must outlive the effect. The sound constants below point
    // at string literals, which last as long as the program.
    std::string_view sound;  // a menu sound, or empty
    std::optional<UgcPublishRequest> request;
    std::optional<std::string> delete_name;
    std::optional<std::string> url;
};

// The screen's fixed rectangles in design-canvas units.
struct UgcPublishRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // The left and top edges count as inside, the right and bottom ones don't, so a point on the
    // border of two touching rectangles belongs to one of them. With x = 66 and width = 320, 66 is
    // inside and 386 is outside. A zero width or height contains no point.
    bool contains(double px, double py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct UgcPublishClassicLayout {
    UgcPublishRect frame, heading, back_button, left_panel, left_header, list_row, right_panel,
        right_header, mode_row, delete_button, delete_note, title_field, preview, primary_panel,
        primary_button;
};

const UgcPublishClassicLayout& ugc_publish_classic_layout();

namespace ugc_publish_assets {
inline constexpr std::string_view confirm_sound = "sounds/menu_confirmA.ogg";
inline constexpr std::string_view back_sound = "sounds/menu_backA.ogg";
// The 27 assets the publish screen draws and plays.
std::span<const MainMenuAsset> required();
}  // namespace ugc_publish_assets

std::string_view ugc_map_state_localization_key(UgcLocalMapState state);

class UgcPublishMenuModel {
public:
    // The span borrows the model's vector, so fetch it again after the records change instead of
    // keeping it.
    std::span<const UgcLocalMapRecord> local_maps() const { return maps; }
    std::size_t first_visible_row() const { return first_row; }
    UgcPublishPage page() const { return current_page; }
    UgcPublishDialog dialog() const { return current_dialog; }
    const std::string& publish_title() const { return title_draft; }
    // Why the last publication failed, as the service or the upload said it;
    // the failure dialog shows it under its message.
    const std::string& publish_failure() const { return failure_reason; }
    // The reason is stored whichever dialog is open but is drawn only with publish_failed. An
    // empty string leaves that extra line out.
    void set_publish_failure(std::string reason) { failure_reason = std::move(reason); }
    std::string_view primary_localization_key() const;
    bool input_blocked() const { return current_dialog != UgcPublishDialog::none; }
    std::optional<std::size_t> index_for_uid(std::string_view name) const;
    std::optional<std::size_t> selected_index() const;
    // Test the result for null, which the presentation draws as "no map selected".
    const UgcLocalMapRecord* selected_map() const;
    bool primary_enabled() const;
    static std::string workshop_url();
    static bool contains_non_whitespace(std::string_view text);

    void replace_local_maps(std::vector<UgcLocalMapRecord> records);
    void scroll_rows(std::int32_t delta);
    bool select_map(std::size_t index);
    bool select_visible_row(std::size_t row);
    void reveal_selection();
    void repair_after_repository_change();
    bool set_publish_title(std::string text);

    std::optional<UgcPublishEffect> handle(const ui::InputEvent& event);
    std::optional<UgcPublishEffect> activate_primary();
    std::optional<UgcPublishEffect> back();
    std::optional<UgcPublishEffect> request_delete();
    std::optional<UgcPublishEffect> confirm_dialog();
    std::optional<UgcPublishEffect> cancel_dialog();
    std::optional<UgcPublishEffect> acknowledge_dialog();
    std::optional<UgcPublishEffect> finish_publish(bool success, std::string page_url);
    std::optional<UgcPublishEffect> finish_delete(std::string_view name, bool success);

private:
    bool selection_publishable() const;

    std::vector<UgcLocalMapRecord> maps;
    // A name still means the same map after the records are reordered or replaced, which a row
    // number would not.
    std::optional<std::string> selected_name;
    // Index into maps of the top row on screen: row i shows maps[first_row + i], so with 20 maps
    // and first_row = 7 the 13 rows show maps 7 to 19.
    std::size_t first_row = 0;
    UgcPublishPage current_page = UgcPublishPage::list;
    UgcPublishDialog current_dialog = UgcPublishDialog::none;
    std::string title_draft;
    std::optional<UgcPublishRequest> pending_publish;
    std::optional<std::string> pending_delete;
    std::string failure_reason;
};

}  // namespace quarrion::frontend
