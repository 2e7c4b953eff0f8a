/*
 * Holds the state of the screen that publishes and deletes local maps, and turns input into
 * effects for the caller to carry out. Input goes to an open dialog first and only then to the
 * list or details page. Publishing runs from the list through the details and a confirmation to a
 * waiting dialog that finish_publish ends; deletion runs from the list through its own
 * confirmation to finish_delete. The selection is kept by name and looked up in the map list when
 * needed, so code that changes the list must also repair the selection and scroll position.
 */
#include "frontend/screens/ugc/ugc_publish_menu.h"

#include <algorithm>
#include <unordered_set>

#include "core/utf8.h"
#include "frontend/shell/native_frontend_config.h"

namespace quarrion::frontend {
namespace {

using ugc_publish_limits::visible_rows;

// The left panel serves both pages: the title field starts at the same point, (66, 155), as the
// list row, so the two cannot be shown together. The primary button sits 4 units inside its panel
// at the left, right and top, and both end at y 506.
constexpr UgcPublishClassicLayout publish_classic_layout{
    .frame = {25, 5, 750, 589},
    .heading = {120, 25, 560, 50},
    .back_button = {54, 541, 78, 32},
    .left_panel = {56, 95, 340, 413},
    .left_header = {66, 105, 320, 40},
    .list_row = {66, 155, 320, 26},
    .right_panel = {401, 95, 340, 354},
    .right_header = {411, 105, 320, 40},
    .mode_row = {411, 155, 320, 26},
    .delete_button = {411, 414, 80, 25},
    .delete_note = {495, 414, 236, 31},
    .title_field = {66, 155, 320, 30},
    .preview = {66, 195, 320, 303},
    .primary_panel = {401, 452, 340, 54},
    .primary_button = {405, 456, 332, 50},
};

constexpr std::uint8_t publish_texture = 0, publish_font = 1, publish_music = 2, publish_sound = 3;
constexpr std::uint8_t publish_smooth = 1, publish_point = 2;

// The 27 has to match the rows: more rows would not compile, and fewer would leave empty entries
// at the end that ugc_publish_assets::required still hands out.
constexpr std::array<MainMenuAsset, 27> publish_assets{{
    {"png/ui/ugc_splash.png", publish_texture, publish_smooth},
    {"png/ui/common_elements/frames/ui_frame_large.png", publish_texture, publish_smooth},
    {"png/ui/common_elements/panels/ui_panel_frame.png", publish_texture, publish_smooth},
    {"png/ui/settings/settings_common/settings_matchsettings_frame.png", publish_texture,
     publish_smooth},
    {"png/ui/common_elements/nav_bar/back_icon.png", publish_texture, publish_smooth},
    {"png/ui/common_elements/buttons/highlight_line.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/highlight_glow.png", publish_texture, publish_point},
    {"png/ui/common_elements/frames/ui_frame_overlay_confirmation.png", publish_texture,
     publish_smooth},
    {"png/ui/common_elements/frames/ui_frame_overlay_warning.png", publish_texture, publish_smooth},
    {"png/ui/common_elements/frames/ui_frame_overlay_disclaimer.png", publish_texture,
     publish_smooth},
    {"png/high/white.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_left.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_mid.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_right.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_press_left.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", publish_texture, publish_point},
    {"png/ui/common_elements/buttons/button_large_press_right.png", publish_texture, publish_point},
    {"fonts/Harrow.ttf", publish_font, publish_smooth},
    {"fonts/Edo.ttf", publish_font, publish_smooth},
    {"fonts/D750-Sans-Medium.ttf", publish_font, publish_smooth},
    {"fonts/Harrow.ttf", publish_font, publish_smooth},
    {"music/mainmenu.ogg", publish_music, publish_smooth},
    {ugc_publish_assets::confirm_sound, publish_sound, publish_smooth},
    {ugc_publish_assets::back_sound, publish_sound, publish_smooth},
}};

// Valid UTF-8 of at most 200 code points, kept whole.
bool acceptable_publish_title(std::string_view text) {
    // The prefix length equals the size only when the whole text is accepted. Empty text needs its
    // own test, since its prefix of 0 would equal its size of 0.
    return !text.empty() && core::utf8_code_point_prefix_length(
                                text, ugc_publish_limits::max_title_code_points) == text.size();
}

UgcPublishEffect publish_effect(UgcPublishEffectKind kind, std::string_view sound = {}) {
    UgcPublishEffect made;
    made.kind = kind;
    made.sound = sound;
    return made;
}

}  // namespace

const UgcPublishClassicLayout& ugc_publish_classic_layout() {
    return publish_classic_layout;
}

std::span<const MainMenuAsset> ugc_publish_assets::required() {
    return publish_assets;
}

std::string_view ugc_map_state_localization_key(UgcLocalMapState state) {
    // There is no default case, so a compiler can warn about a state added later. Until it is
    // handled, such a state reaches the last return and reads as not publishable.
    switch (state) {
        case UgcLocalMapState::published:
            return "PUBLISHED";
        case UgcLocalMapState::unpublished:
            return "UNPUBLISHED";
        case UgcLocalMapState::changed_since_publish:
            return "UGC_CHANGED_SINCE_PUBLISH";
        case UgcLocalMapState::cannot_be_published:
            break;
    }
    return "CANNOT_BE_PUBLISHED";
}

std::string_view UgcPublishMenuModel::primary_localization_key() const {
    return current_page == UgcPublishPage::list ? "UGC_PREVIEW_PUBLISH" : "PUBLISH";
}

std::optional<std::size_t> UgcPublishMenuModel::index_for_uid(std::string_view name) const {
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i].sidecar_name == name) return i;
    return std::nullopt;
}

std::optional<std::size_t> UgcPublishMenuModel::selected_index() const {
    if (!selected_name) return std::nullopt;
    return index_for_uid(*selected_name);
}

// The result points into the map list, so it must not be kept across replace_local_maps or a
// successful finish_delete.
const UgcLocalMapRecord* UgcPublishMenuModel::selected_map() const {
    const auto index = selected_index();
    return index ? &maps[*index] : nullptr;
}

bool UgcPublishMenuModel::selection_publishable() const {
    const UgcLocalMapRecord* record = selected_map();
    return record != nullptr && record->has_publishable_mode();
}

bool UgcPublishMenuModel::primary_enabled() const {
    if (current_dialog != UgcPublishDialog::none || !selection_publishable()) return false;
    return current_page == UgcPublishPage::list || contains_non_whitespace(title_draft);
}

std::string UgcPublishMenuModel::workshop_url() {
    return web_page_address("/workshop");
}

bool UgcPublishMenuModel::contains_non_whitespace(std::string_view text) {
    // Only the six ASCII whitespace characters count as blank, whatever the locale. A tab and two
    // spaces are blank; a non-breaking space, being other bytes in UTF-8, is not.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r';
    });
}

void UgcPublishMenuModel::replace_local_maps(std::vector<UgcLocalMapRecord> records) {
    std::vector<UgcLocalMapRecord> kept;
    kept.reserve(std::min(records.size(), ugc_publish_limits::max_maps));
    std::unordered_set<std::string> names;
    // Keeps the incoming order. The first usable record of a name wins, and the limit counts kept
    // records, so skipped ones use up no places.
    for (UgcLocalMapRecord& record : records) {
        if (kept.size() >= ugc_publish_limits::max_maps) break;
        if (record.sidecar_name.empty() || names.contains(record.sidecar_name)) continue;
        // A title that fails is replaced by the sidecar name if that passes the same test. If
        // neither does, the title becomes empty and the next check drops the record.
        if (!acceptable_publish_title(record.title))
            record.title =
                acceptable_publish_title(record.sidecar_name) ? record.sidecar_name : std::string();
        if (record.title.empty()) continue;
        // The name must be stored before the record is moved from. Storing it only for kept
        // records lets a later record of the same name in when an earlier one was dropped for its
        // title.
        names.insert(record.sidecar_name);
        kept.push_back(std::move(record));
    }
    maps = std::move(kept);
    repair_after_repository_change();
}

void UgcPublishMenuModel::repair_after_repository_change() {
    // A selection that is still listed keeps its page, draft and dialog. Only the scroll position
    // may need moving, as the map's index can have changed.
    if (selected_index()) {
        reveal_selection();
        return;
    }
    first_row = 0;
    const bool no_dialog = current_dialog == UgcPublishDialog::none;
    if (!maps.empty()) {
        selected_name = maps.front().sidecar_name;
        // The draft was started from a map that is gone, so the details page closes and the draft
        // is dropped with it.
        if (current_page == UgcPublishPage::details && no_dialog) {
            current_page = UgcPublishPage::list;
            title_draft.clear();
        }
        return;
    }
    selected_name.reset();
    if (no_dialog) {
        current_page = UgcPublishPage::list;
        title_draft.clear();
    }
}

// Scrolls by the least that shows the selection. If 10 rows were visible and first_row were 0,
// index 12 would give 12 - 9 = 3 and land on the bottom row; an index above the window becomes the
// top row.
void UgcPublishMenuModel::reveal_selection() {
    const auto index = selected_index();
    if (!index) {
        first_row = 0;
    } else if (*index < first_row) {
        first_row = *index;
    } else if (*index >= first_row + visible_rows) {
        first_row = *index - (visible_rows - 1);
    }
    // Without this clamp a list that became shorter could leave first_row past the last full
    // window. For example, 12 maps in 10 rows allow at most 2.
    const std::size_t largest = maps.size() > visible_rows ? maps.size() - visible_rows : 0;
    first_row = std::min(first_row, largest);
}

void UgcPublishMenuModel::scroll_rows(std::int32_t delta) {
    if (input_blocked() || current_page == UgcPublishPage::details || delta == 0) return;
    const std::size_t largest = maps.size() > visible_rows ? maps.size() - visible_rows : 0;
    // Widened to 64 bits before negating, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    const std::int64_t magnitude = delta < 0 ? -static_cast<std::int64_t>(delta) : delta;
    // Both directions stop at the ends. Going up, the comparison comes before the unsigned
    // subtraction, so first_row 2 with delta -5 gives 0 and does not wrap. The selection stays
    // where it is, even if it scrolls out of view.
    if (delta > 0)
        first_row = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(first_row) + magnitude, static_cast<std::int64_t>(largest)));
    else
        first_row = first_row > static_cast<std::size_t>(magnitude)
                        ? first_row - static_cast<std::size_t>(magnitude)
                        : 0;
}

bool UgcPublishMenuModel::select_map(std::size_t index) {
    if (input_blocked() || current_page == UgcPublishPage::details || index >= maps.size())
        return false;
    selected_name = maps[index].sidecar_name;
    reveal_selection();
    return true;
}

bool UgcPublishMenuModel::select_visible_row(std::size_t row) {
    if (row >= visible_rows || first_row > maps.size() || input_blocked() ||
        current_page == UgcPublishPage::details || first_row + row >= maps.size())
        return false;
    // A row on screen becomes a list index: with first_row 3, row 2 is the map at index 5.
    return select_map(first_row + row);
}

bool UgcPublishMenuModel::set_publish_title(std::string text) {
    if (current_page != UgcPublishPage::details || input_blocked()) return false;
    // An overlong title is refused whole, not cut, and the old draft stays. An empty one is
    // accepted so that the field can be cleared; activate_primary and confirm_dialog turn blank
    // titles away.
    if (core::utf8_code_point_prefix_length(text, ugc_publish_limits::max_title_code_points) <
        text.size())
        return false;
    title_draft = std::move(text);
    return true;
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::handle(const ui::InputEvent& event) {
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    using Kind = ui::InputEventKind;
    const Kind action = event.kind;
    // An open dialog takes the event before the page can. While publishing or deleting, input is
    // swallowed, Back included, until the matching finish method reports a result.
    switch (current_dialog) {
        case UgcPublishDialog::confirm_publish:
        case UgcPublishDialog::confirm_delete:
            if (action == Kind::Activate) return confirm_dialog();
            if (action == Kind::Back) return cancel_dialog();
            return std::nullopt;
        case UgcPublishDialog::publish_failed:
        case UgcPublishDialog::deleted:
        case UgcPublishDialog::delete_failed:
            if (action == Kind::Activate || action == Kind::Back) return acknowledge_dialog();
            return std::nullopt;
        case UgcPublishDialog::publishing:
        case UgcPublishDialog::deleting:
            return std::nullopt;
        case UgcPublishDialog::none:
            break;
    }
    // The check for an empty list also protects maps.size() - 1 below, which would wrap at size 0.
    const bool moves_in_list = current_page == UgcPublishPage::list && !maps.empty();
    switch (action) {
        case Kind::Up:
        case Kind::Previous:
            if (moves_in_list) {
                const auto index = selected_index();
                select_map(index && *index > 0 ? *index - 1 : 0);
            }
            return std::nullopt;
        case Kind::Down:
        case Kind::Next:
            if (moves_in_list) {
                const auto index = selected_index();
                // Without a valid selection the first map is chosen. The ends do not wrap round:
                // on the last of 5 maps, min(5, 4) stays at 4.
                select_map(index ? std::min(*index + 1, maps.size() - 1) : 0);
            }
            return std::nullopt;
        case Kind::Left:
        case Kind::Right:
            return std::nullopt;
        case Kind::Activate:
            return activate_primary();
        case Kind::Back:
            return back();
    }
    return std::nullopt;
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::activate_primary() {
    if (input_blocked() || !selection_publishable()) return std::nullopt;
    if (current_page == UgcPublishPage::list) {
        // selection_publishable has just shown that selected_map() is not null. The draft is
        // filled anew each time the details open, so an edit left with Back is lost.
        title_draft = selected_map()->title;
        current_page = UgcPublishPage::details;
        return publish_effect(UgcPublishEffectKind::open_details,
                              ugc_publish_assets::confirm_sound);
    }
    if (!contains_non_whitespace(title_draft)) return std::nullopt;
    current_dialog = UgcPublishDialog::confirm_publish;
    return publish_effect(UgcPublishEffectKind::open_publish_confirmation,
                          ugc_publish_assets::confirm_sound);
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::request_delete() {
    if (input_blocked() || current_page != UgcPublishPage::list) return std::nullopt;
    const UgcLocalMapRecord* record = selected_map();
    if (record == nullptr) return std::nullopt;
    // The target is fixed here: confirm_dialog and finish_delete work from this name, not from the
    // selection. Unlike publishing, deletion does not ask for a publishable mode.
    pending_delete = record->sidecar_name;
    current_dialog = UgcPublishDialog::confirm_delete;
    return publish_effect(UgcPublishEffectKind::open_delete_confirmation,
                          ugc_publish_assets::confirm_sound);
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::confirm_dialog() {
    if (current_dialog == UgcPublishDialog::confirm_publish) {
        // The map list can be replaced while the dialog is open, so the conditions are tested
        // again. If they fail, the dialog closes with no effect and no sound.
        if (!selection_publishable() || !contains_non_whitespace(title_draft)) {
            current_dialog = UgcPublishDialog::none;
            return std::nullopt;
        }
        pending_publish = UgcPublishRequest{selected_map()->sidecar_name, title_draft};
        current_dialog = UgcPublishDialog::publishing;
        auto made =
            publish_effect(UgcPublishEffectKind::publish, ugc_publish_assets::confirm_sound);
        made.request = pending_publish;
        return made;
    }
    if (current_dialog == UgcPublishDialog::confirm_delete && pending_delete) {
        current_dialog = UgcPublishDialog::deleting;
        auto made =
            publish_effect(UgcPublishEffectKind::delete_project, ugc_publish_assets::confirm_sound);
        made.delete_name = pending_delete;
        return made;
    }
    return std::nullopt;
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::cancel_dialog() {
    if (current_dialog != UgcPublishDialog::confirm_publish &&
        current_dialog != UgcPublishDialog::confirm_delete)
        return std::nullopt;
    // The page and draft are untouched, so calling off a publish leads back to the details with
    // the title as typed.
    current_dialog = UgcPublishDialog::none;
    pending_delete.reset();
    pending_publish.reset();
    return publish_effect(UgcPublishEffectKind::close_dialog, ugc_publish_assets::back_sound);
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::acknowledge_dialog() {
    if (current_dialog != UgcPublishDialog::publish_failed &&
        current_dialog != UgcPublishDialog::deleted &&
        current_dialog != UgcPublishDialog::delete_failed)
        return std::nullopt;
    current_dialog = UgcPublishDialog::none;
    return publish_effect(UgcPublishEffectKind::close_dialog, ugc_publish_assets::confirm_sound);
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::back() {
    // Repeats the dialog routing of handle, so that a direct call respects an open dialog too.
    switch (current_dialog) {
        case UgcPublishDialog::publish_failed:
        case UgcPublishDialog::deleted:
        case UgcPublishDialog::delete_failed:
            return acknowledge_dialog();
        case UgcPublishDialog::publishing:
        case UgcPublishDialog::deleting:
            return std::nullopt;
        case UgcPublishDialog::confirm_publish:
        case UgcPublishDialog::confirm_delete:
            return cancel_dialog();
        case UgcPublishDialog::none:
            break;
    }
    if (current_page == UgcPublishPage::details) {
        current_page = UgcPublishPage::list;
        return publish_effect(UgcPublishEffectKind::close_details, ugc_publish_assets::back_sound);
    }
    return publish_effect(UgcPublishEffectKind::leave_screen, ugc_publish_assets::back_sound);
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::finish_publish(bool success,
                                                                    std::string page_url) {
    // A result that arrives when no publish is under way, or arrives a second time, is ignored.
    if (current_dialog != UgcPublishDialog::publishing || !pending_publish) return std::nullopt;
    if (!success) {
        pending_publish.reset();
        current_dialog = UgcPublishDialog::publish_failed;
        return publish_effect(UgcPublishEffectKind::publish_failed);
    }
    // The lookup reads the name from the pending request, so it has to come before the reset. It
    // finds nothing if the map has left the list meanwhile, and the publish still counts as done.
    if (const auto index = index_for_uid(pending_publish->sidecar_name))
        maps[*index].state = UgcLocalMapState::published;
    pending_publish.reset();
    current_dialog = UgcPublishDialog::none;
    auto made = publish_effect(UgcPublishEffectKind::open_page);
    made.url = page_url.empty() ? workshop_url() : std::move(page_url);
    return made;
}

std::optional<UgcPublishEffect> UgcPublishMenuModel::finish_delete(std::string_view name,
                                                                   bool success) {
    // The name must be the one being deleted, so a late answer for another map changes nothing.
    if (current_dialog != UgcPublishDialog::deleting || !pending_delete || *pending_delete != name)
        return std::nullopt;
    pending_delete.reset();
    const auto index = index_for_uid(name);
    // The files are gone either way: a project the list no longer shows is
    // still a deletion that succeeded.
    if (success && index) {
        maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(*index));
        if (maps.empty()) {
            selected_name.reset();
            first_row = 0;
        } else {
            // The map that moved into the freed place becomes selected, or else the new last one.
            // Deleting index 4 of 5 leaves 4 maps, and min(4, 3) picks 3.
            selected_name = maps[std::min(*index, maps.size() - 1)].sidecar_name;
            reveal_selection();
        }
    }
    // A failure leaves the list, selection and page as they were; only the dialog changes.
    if (!success) {
        current_dialog = UgcPublishDialog::delete_failed;
        return publish_effect(UgcPublishEffectKind::delete_failed);
    }
    current_page = UgcPublishPage::list;
    current_dialog = UgcPublishDialog::deleted;
    return publish_effect(UgcPublishEffectKind::delete_finished);
}

}  // namespace quarrion::frontend
