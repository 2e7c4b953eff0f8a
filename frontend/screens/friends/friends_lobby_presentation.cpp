/*
 * Turns the state held by a FriendsLobbyMenuModel into a list of draw commands, reading the model
 * without changing it. FriendsLobbyPresentation::build hands over to build_screen, which pushes
 * the backdrop and frame first, then tabs, search field, the two panels, the action buttons, the
 * refusal line, the status box and the bottom row. Layout rectangles come from the model and go
 * through canvas before use, while offsets inside a panel are written directly in canvas units.
 * The selected friend and invitation are looked up once in the snapshot and passed on as pointers,
 * null when there is no match. Player and lobby names pass through literal_text before they are
 * drawn.
 */
#include "frontend/screens/friends/friends_lobby_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/match/menu_status.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"

namespace quarrion::frontend {

namespace friends_lobby_draw {
namespace {

using H = ui::HorizontalTextAlignment;
using Kind = FriendsLobbyActionKind;

constexpr ui::ColorRgba8 muted{161, 157, 127, 255};
constexpr ui::ColorRgba8 amber{239, 180, 76, 255};
constexpr ui::ColorRgba8 green{174, 209, 77, 255};
// Used for two things: the odd-numbered list rows and the label of a disabled button. Changing it
// alters both.
constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
// Serves as the search field's fill and as the label colour of an enabled button.
constexpr ui::ColorRgba8 black{20, 20, 12, 255};
constexpr ui::ColorRgba8 gold{215, 189, 83, 255};
constexpr ui::ColorRgba8 cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 white{255, 255, 255, 255};
constexpr ui::ColorRgba8 panel_fill{27, 30, 1, 255};
constexpr ui::ColorRgba8 attention{239, 115, 87, 255};
constexpr ui::ColorRgba8 even_row{57, 53, 44, 255};

constexpr std::string_view edo_font = "fonts/Edo.ttf";
// Stretched and tinted by solid to make every flat fill on this screen, so it has to stay plain
// white for the tint to come out as the colour asked for.
constexpr std::string_view white_texture = "png/high/white.png";

// The shared wide-button looks, three paths a look, and this screen's own
// disabled row.
constexpr std::array<std::string_view, 3> disabled_button{
    "png/ui/common_elements/buttons/button_large_left_desat.png",
    "png/ui/common_elements/buttons/button_large_mid_desat.png",
    "png/ui/common_elements/buttons/button_large_right_desat.png"};

// Layout rectangles are kept in eighths of a canvas unit. Multiplying by 0.125 is exact in binary
// floating point, so 2152 becomes 269 and 2153 becomes 269.125 with no rounding drift between
// neighbouring rectangles.
ui::DrawRect canvas(ui::Rect subpixels) {
    return {subpixels.x * 0.125, subpixels.y * 0.125, subpixels.width * 0.125,
            subpixels.height * 0.125};
}

// Brightness is per mille: 1000 leaves the texture as it is, and the dimmed looks on this screen
// pass 700.
void image(ui::DrawList& list, std::string_view texture, ui::DrawRect rect,
           ui::ColorRgba8 tint = white, std::uint16_t brightness = 1000) {
    ui::SpriteDrawCommand command;
    command.asset = std::string(texture);
    command.rect = rect;
    command.color = tint;
    command.brightness_permille = brightness;
    list.push(std::move(command));
}

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 colour) {
    image(list, white_texture, rect, colour);
}

// The fill goes in before the frame and covers the same rectangle, so the frame's art lies over
// it.
void panel_surface(ui::DrawList& list, ui::DrawRect rect) {
    solid(list, rect, panel_fill);
    image(list, "png/ui/common_elements/panels/ui_panel_frame.png", rect);
}

// For short fixed labels. Wrapping, vertical placement and fitting stay at the command's defaults,
// unlike bounded_text, which sets all three.
void text(ui::DrawList& list, std::string content, ui::DrawRect rect, double size,
          ui::ColorRgba8 colour, H alignment,
          std::string_view font = friends_lobby_assets::body_font) {
    ui::TextDrawCommand command;
    command.text = std::move(content);
    command.font = std::string(font);
    command.rect = rect;
    command.size = size;
    command.color = colour;
    command.horizontal = alignment;
    list.push(std::move(command));
}

// For text whose length is not known here, such as names and messages. It wraps inside the
// rectangle up to the given number of lines, starts at the top and keeps the requested size
// instead of shrinking, so the caller must choose a box tall enough for its lines.
void bounded_text(ui::DrawList& list, std::string content, ui::DrawRect rect, double size,
                  ui::ColorRgba8 colour, std::uint8_t lines = 1, H alignment = H::Left,
                  std::string_view font = friends_lobby_assets::body_font) {
    ui::TextDrawCommand command;
    command.text = std::move(content);
    command.font = std::string(font);
    command.rect = rect;
    command.size = size;
    command.color = colour;
    command.horizontal = alignment;
    command.wrap = ui::TextWrap::WrapToFit;
    command.max_lines = lines;
    command.vertical = ui::VerticalTextAlignment::Top;
    command.fit = ui::TextFit::None;
    list.push(std::move(command));
}

// The index is the position on screen, not in the whole list, so the stripes stay still while the
// contents scroll. The stripe is drawn even for a selected row, because the highlight images are
// laid over it.
void selected_row(ui::DrawList& list, ui::DrawRect rect, bool selected, std::size_t index) {
    solid(list, rect, index % 2 == 0 ? even_row : row_dark);
    if (!selected) return;
    image(list, "png/ui/common_elements/buttons/highlight_line.png", rect);
    image(list, "png/ui/common_elements/buttons/highlight_glow.png", rect);
}

// Builds a button of any width from three images: two end caps of fixed proportion and a stretched
// middle. The caller decides whether it is enabled; hover and press are read from the model and
// matter only for an enabled button.
void button(ui::DrawList& list, const FriendsLobbyMenuModel& model, FriendsLobbyControl control,
            ui::DrawRect rect, std::string_view label, bool enabled, bool primary) {
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // The caps keep a 36 by 58 proportion at any height and are rounded down to a whole unit: a
    // height of 58 gives 36, a height of 40 gives 24.
    const double cap = std::floor(h * 36.0 / 58.0);
    // The dimmed disabled look is the starting point and is replaced below when the button is
    // enabled. The pointer must lead to three consecutive paths: left, middle, right.
    const std::string_view* row = disabled_button.data();
    std::uint16_t brightness = 700;
    ui::ColorRgba8 label_colour = row_dark;
    if (enabled) {
        // Pressed is tested before hovered, since a button held under the pointer is likely to be
        // both.
        const std::size_t look = model.control_pressed(control)   ? 2
                                 : model.control_hovered(control) ? 1
                                                                  : 0;
        const auto& looks = primary ? create_match_presentation_assets::start_button_assets
                                    : create_match_presentation_assets::button_assets;
        // The look tables are flat, with three paths to a look in the order normal, hovered,
        // pressed. Look 2 therefore starts at entry 6, and a table needs nine entries for this to
        // stay in bounds.
        row = looks.data() + 3 * look;
        brightness = 1000;
        label_colour = black;
    }
    // The left cap and the middle are each one unit wider than their share, so each runs under the
    // next piece and no seam shows when the screen is scaled. With w = 200 and cap = 24, the left
    // covers 0 to 25, the middle 24 to 177 and the right 176 to 200.
    image(list, row[0], {x, y, cap + 1, h}, white, brightness);
    image(list, row[1], {x + cap, y, w - 2 * cap + 1, h}, white, brightness);
    image(list, row[2], {x + w - cap, y, cap, h}, white, brightness);
    text(list, std::string(label), {x + 9, y + 3, w - 18, h - 6}, h < 40 ? 13 : 15, label_colour,
         H::Center, friends_lobby_assets::title_font);
}

// An empty result means the search may run. The order decides which reason is shown when several
// apply: a running operation hides an unavailable service, and both hide the missing name.
std::string_view search_refusal(const FriendsLobbyMenuModel& model, bool has_search) {
    if (model.busy()) return friends_lobby_reasons::busy;
    if (!model.service_available()) return model.unavailable_reason();
    if (!has_search) return "Type a player name first.";
    return {};
}

// Beneath the action buttons: each button that cannot act, and why. Buttons
// refused for one reason share its sentence.
void append_refusals(ui::DrawList& list, const FriendsLobbyMenuModel& model,
                     const FriendsLobbyButton& search, const FriendsLobbyButton& primary,
                     const FriendsLobbyButton& secondary) {
    struct Refusal {
        std::string labels;
        std::string_view reason;
    };
    // Kept in order of first refusal, so the sentences follow the order search, primary,
    // secondary. A linear search is enough for at most three entries.
    std::vector<Refusal> refusals;
    // Reasons are compared by their text, so two buttons merge when their sentences are equal. A
    // button refused without a reason is left out of the line.
    const auto refuse = [&](std::string_view label, std::string_view reason) {
        if (reason.empty()) return;
        const auto same = std::ranges::find(refusals, reason, &Refusal::reason);
        if (same == refusals.end())
            refusals.push_back({std::string(label), reason});
        else
            same->labels += ", " + std::string(label);
    };
    // Search is tested by its reason because build_screen creates it without an intent even when
    // it can act. The other two come from the model, where a missing intent is what disables them.
    if (!search.reason.empty()) refuse(search.label, search.reason);
    if (!primary.intent) refuse(primary.label, primary.reason);
    if (!secondary.intent) refuse(secondary.label, secondary.reason);
    if (refusals.empty()) return;
    std::string line;
    // Each group reads as its labels, a colon and the reason. If search and primary share one
    // reason and secondary has another, the line is "SEARCH, primary label: reason" followed by
    // "secondary label: other reason".
    for (const Refusal& refusal : refusals) {
        if (!line.empty()) line += ' ';
        line += refusal.labels + ": " + std::string(refusal.reason);
    }
    const ui::DrawRect primary_rect = canvas(model.layout().primary_button);
    const ui::DrawRect secondary_rect = canvas(model.layout().secondary_button);
    // Runs from the left edge of the primary button to the right edge of the secondary one, two
    // units below the primary. This assumes the primary button stands to the left of the
    // secondary.
    bounded_text(list, std::move(line),
                 {primary_rect.x, primary_rect.y + primary_rect.height + 2,
                  secondary_rect.x + secondary_rect.width - primary_rect.x, 27},
                 11, muted, 2);
}

// A count of zero shows the bare name, and counts above 99 are held at 99 to keep the tab narrow:
// 3 gives "REQUESTS (3)" and 120 gives "REQUESTS (99)".
std::string tab_label(std::string_view name, std::size_t count) {
    if (count == 0) return std::string(name);
    return std::string(name) + " (" + std::to_string(std::min<std::size_t>(count, 99)) + ")";
}

struct FriendStatus {
    std::string_view label;
    ui::ColorRgba8 colour;
};

// The tests run from the relationship to the presence, and the first match wins. A pending or
// merely found player therefore never shows as online, and an offline friend shows OFFLINE even if
// a server or lobby id is still set. Being in a game also outranks being in a lobby.
FriendStatus status_of(const FriendsLobbyFriend& row) {
    if (row.friendship_status == "pending")
        return row.direction == "incoming" ? FriendStatus{"INCOMING", gold}
                                           : FriendStatus{"REQUEST SENT", muted};
    if (row.friendship_status == "search" || row.friendship_status == "none")
        return {"FOUND", gold};
    if (row.presence == "offline") return {"OFFLINE", muted};
    if (!row.current_server_id.empty() || row.presence == "in_game") return {"IN GAME", green};
    if (!row.current_lobby_id.empty()) return {"IN LOBBY", green};
    return {"ONLINE", green};
}

// The kinds without a sentence of their own fall to the default, so a new kind compiles without a
// change here but shows the general wording.
std::string_view working_message(Kind kind) {
    switch (kind) {
        case Kind::search:
            return "Searching for players...";
        case Kind::send_friend_request:
            return "Sending the friend request...";
        case Kind::accept_friend_request:
            return "Accepting the friend request...";
        case Kind::create_lobby:
            return "Creating your lobby...";
        case Kind::accept_invitation:
        case Kind::join_lobby:
        case Kind::join_game:
            return "Joining your friends...";
        case Kind::invite_to_lobby:
            return "Sending the lobby invitation...";
        default:
            return "Saving your changes...";
    }
}

// Service messages are outside text: drawn as written, their first line.
void append_status(ui::DrawList& list, const FriendsLobbyMenuModel& model) {
    constexpr ui::DrawRect area{56, 464, 340, 58};
    // The box holds one message, chosen by rank: an error, then a running operation, then the
    // match phase while connected, and last the connection trouble. An error thus stays visible
    // while another operation is running.
    const std::optional<FriendsLobbyOperation> operation = model.operation();
    if (!model.error().empty()) {
        append_menu_status(list, area, "ACTION NEEDS ATTENTION", literal_first_line(model.error()),
                           attention);
    } else if (operation) {
        append_menu_status(list, area, "WORKING", working_message(operation->kind), gold);
    } else if (model.service_available() && model.connected()) {
        std::string_view title = "LOBBY STATUS";
        std::string_view message;
        switch (model.phase()) {
            case FriendsLobbyPhase::starting:
                message = "Starting the match...";
                break;
            case FriendsLobbyPhase::waiting_for_host:
                message = "Waiting for the host to start the match.";
                break;
            case FriendsLobbyPhase::joining:
                message = "Joining the match...";
                break;
            case FriendsLobbyPhase::reconnecting:
                message = "Reconnecting to Tindervale...";
                break;
            case FriendsLobbyPhase::failed:
                message = "Please retry the action when it becomes available.";
                break;
            // Phases without a case are treated as idle: the title changes too, and the message
            // tells the player what to do next.
            default:
                title = "FRIENDS & INVITES";
                message = "Select a friend to invite or join, or create a lobby.";
                break;
        }
        append_menu_status(list, area, title, message, gold);
    } else {
        // Reached when the service is unavailable or the connection is down. The title depends on
        // whether an account is needed; the service's own status is preferred as the message, with
        // a fixed sentence for when it is empty.
        append_menu_status(list, area,
                           model.account_required() ? literal_text("ONLINE ACCOUNT NEEDED")
                                                    : std::string("RECONNECTING"),
                           model.service_status().empty()
                               ? std::string("Connection unavailable. Retrying automatically.")
                               : literal_first_line(model.service_status()),
                           amber);
    }
}

void append_friend_list(ui::DrawList& list, const FriendsLobbyMenuModel& model,
                        const FriendsLobbyInvitation* invitation) {
    const ui::DrawRect area = canvas(model.layout().friend_list);
    const double x = area.x, y = area.y, w = area.width;
    panel_surface(list, area);
    // The rows are indices into snapshot.friends, already chosen by the model, so they must belong
    // to the same snapshot that is read here.
    const std::span<const std::size_t> rows = model.visible_friend_indices();
    const std::size_t first = model.first_visible_friend_row();
    // Nine rows fill the panel exactly. The same nine caps the loop below, so both have to change
    // together, along with whatever row count the model scrolls and hit-tests by.
    const double row_height = area.height / 9.0;
    const FriendsLobbySnapshot& snapshot = model.snapshot();
    // Guards the unsigned subtraction below, which would wrap to a huge count if the scroll offset
    // lay past the end. With 12 rows and an offset of 5, rows 5 to 11 are drawn, seven in all.
    if (first < rows.size()) {
        const std::size_t n = std::min<std::size_t>(rows.size() - first, 9);
        for (std::size_t r = 0; r < n; ++r) {
            const FriendsLobbyFriend& row = snapshot.friends[rows[first + r]];
            const ui::DrawRect rect{x + 2, y + static_cast<double>(r) * row_height + 1, w - 4,
                                    row_height - 1};
            const bool selected = row.account_id == model.selected_friend_id();
            selected_row(list, rect, selected, r);
            const FriendStatus status = status_of(row);
            solid(list, {rect.x + 8, rect.y + 11, 6, 6}, status.colour);
            // The name's box ends 105 units before the row's right edge and the status text begins
            // 99 before it, so a long name cannot run into the status.
            bounded_text(list, literal_text(row.display_name),
                         {rect.x + 23, rect.y + 4, rect.width - 128, 23}, 15,
                         selected ? white : cream);
            text(list, std::string(status.label),
                 {rect.x + rect.width - 99, rect.y, 91, rect.height}, 11, status.colour, H::Right);
        }
        // With rows on show, the picture and hints below are skipped, whichever tab is open.
        return;
    }
    image(list, "png/ui/icons/deuce_head_1.png", {x + 145, y + 30, 50, 48});
    const FriendsLobbyTab tab = model.tab();
    const bool searching = !model.search_text().empty();
    // The invites tab is tested before the search text, so text left in the search field does not
    // change its heading. On the requests tab, a typed search replaces the empty-list heading. The
    // message below follows the same order.
    const std::string_view heading = tab == FriendsLobbyTab::invites    ? "LOBBY INVITATIONS"
                                     : searching                        ? "FIND A PLAYER"
                                     : tab == FriendsLobbyTab::requests ? "NO FRIEND REQUESTS"
                                                                        : "PLAY WITH FRIENDS";
    bounded_text(list, std::string(heading), {x + 18, y + 96, w - 36, 48}, 19, cream, 2, H::Center,
                 friends_lobby_assets::title_font);
    std::string message;
    if (tab == FriendsLobbyTab::invites) {
        if (!invitation)
            message = "Select an invitation on the right, then choose Accept or Decline.";
        else if (snapshot.lobby && snapshot.lobby->id != invitation->lobby_id)
            message = "Open your current lobby and leave it before accepting another invitation.";
        else
            message =
                literal_text("From " + invitation->inviter_name + ". Accept to join their lobby.");
    } else if (searching) {
        message = "Choose Search to find this player on Tindervale.";
    } else if (tab == FriendsLobbyTab::requests) {
        message = "New friend requests will appear here.";
    } else {
        message =
            "Search for a player above and send a friend request. Select an online friend to "
            "invite or join.";
    }
    bounded_text(list, std::move(message), {x + 28, y + 145, w - 56, 78}, 13, muted, 4, H::Center);
}

void append_side_panel(ui::DrawList& list, const FriendsLobbyMenuModel& model,
                       const FriendsLobbyFriend* selected_friend,
                       const FriendsLobbyInvitation* invitation) {
    const ui::DrawRect area = canvas(model.layout().side_panel);
    const double x = area.x, y = area.y, w = area.width, h = area.height;
    const FriendsLobbySnapshot& snapshot = model.snapshot();
    panel_surface(list, area);
    image(list, "png/ui/settings/settings_common/settings_matchsettings_frame.png",
          {x + 8, y + 7, w - 16, 34});
    text(list, "LOBBY INVITES", {x + 18, y + 7, w - 71, 34}, 19, cream, H::Left, edo_font);
    // Counts all invitations in the snapshot, not just the rows that fit below.
    text(list, std::to_string(snapshot.invitations.size()), {x + w - 50, y + 7, 32, 34}, 16, cream,
         H::Right, friends_lobby_assets::title_font);
    const std::span<const std::size_t> rows = model.visible_invitation_indices();
    const std::size_t first = model.first_visible_invitation_row();
    if (first < rows.size()) {
        // Seven rows of 36 at a pitch of 38 start 53 below the panel's top: the last begins at 281
        // and ends at 317. The panel must be tall enough to leave the footer's last 25 units free.
        const std::size_t n = std::min<std::size_t>(rows.size() - first, 7);
        for (std::size_t r = 0; r < n; ++r) {
            const FriendsLobbyInvitation& row = snapshot.invitations[rows[first + r]];
            const double top = y + 53 + 38.0 * static_cast<double>(r);
            const bool selected = row.id == model.selected_invitation_id();
            selected_row(list, {x + 10, top, w - 20, 36}, selected, r);
            bounded_text(list, literal_text(row.lobby_name), {x + 18, top, w - 36, 20}, 14,
                         selected ? white : cream);
            bounded_text(list, literal_text("From " + row.inviter_name),
                         {x + 18, top + 18, w - 36, 17}, 11, muted);
        }
    } else {
        bounded_text(list, "NO LOBBY INVITES", {x + 24, y + 95, w - 48, 52}, 21, cream, 2,
                     H::Center, friends_lobby_assets::title_font);
        bounded_text(list,
                     snapshot.lobby ? "Your lobby is ready. Select an online friend and choose "
                                      "Invite to Lobby."
                                    : "Create a lobby to invite friends, or join when a friend "
                                      "sends you an invitation.",
                     {x + 28, y + 150, w - 56, 92}, 14, muted, 4, H::Center);
        // The lobby's name and player count appear only in this empty state; invitation rows take
        // the same space.
        if (snapshot.lobby) {
            bounded_text(list, literal_text(snapshot.lobby->name), {x + 26, y + 258, w - 52, 25},
                         16, gold, 1, H::Center);
            text(list,
                 std::to_string(snapshot.lobby->members.size()) + " / " +
                     std::to_string(snapshot.lobby->max_members) + " PLAYERS",
                 {x + 26, y + 286, w - 52, 23}, 12, muted, H::Center);
        }
    }
    // When both a friend and an invitation are selected, the footer names the friend.
    std::string footer = "Select a friend or an invitation";
    if (selected_friend)
        footer = literal_text("Selected: " + selected_friend->display_name);
    else if (invitation)
        footer = literal_text("Invitation from " + invitation->inviter_name);
    bounded_text(list, std::move(footer), {x + 12, y + h - 25, w - 24, 20}, 12, gold);
}

ui::DrawList build_screen(const FriendsLobbyMenuModel& model,
                          const FriendsLobbyPresentationContext& context) {
    // Opacity is unsigned, so only its upper end needs a test; 0 and 1000 are both accepted.
    if (context.width < 1 || context.height < 1 || context.opacity > 1000)
        throw std::invalid_argument("invalid friends/lobby presentation context");
    ui::DrawList list;
    list.reserve(160);
    const FriendsLobbyLayout& layout = model.layout();
    const FriendsLobbySnapshot& snapshot = model.snapshot();

    ui::SpriteDrawCommand backdrop;
    backdrop.asset = "png/ui/ugc_splash.png";
    backdrop.rect = {0, 0, static_cast<double>(context.width), static_cast<double>(context.height)};
    // The backdrop is placed in window pixels so that it fills the window whatever its shape. It
    // alone carries the context's opacity; the rest of the screen is not faded here.
    backdrop.space = ui::CoordinateSpace::Window;
    backdrop.opacity_permille = context.opacity;
    list.push(std::move(backdrop));
    image(list, "png/ui/common_elements/frames/ui_frame_large.png", canvas(layout.panel));
    text(list, "FRIENDS", canvas(layout.title), 40, cream, H::Center,
         friends_lobby_assets::title_font);

    const ui::DrawRect tabs = canvas(layout.tabs);
    const double tab_width = tabs.width / 3;
    // The order of these labels, and of the counts below, must match the numeric values of
    // FriendsLobbyTab, because the loop compares the tab's value with the index.
    const std::array<std::string, 3> labels{"FRIENDS",
                                            tab_label("REQUESTS", model.incoming_request_count()),
                                            tab_label("INVITES", snapshot.invitations.size())};
    // The friends entry is zero on purpose: its label turns gold only when the tab is open, while
    // the other two also turn gold when something is waiting.
    const std::array<std::size_t, 3> counts{0, model.incoming_request_count(),
                                            snapshot.invitations.size()};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each tab is drawn two units narrower than its third, which leaves a gap between
        // neighbours.
        const ui::DrawRect rect{tabs.x + static_cast<double>(i) * tab_width, tabs.y, tab_width - 2,
                                tabs.height};
        const bool current = static_cast<std::size_t>(model.tab()) == i;
        image(list,
              current ? "png/ui/settings/tab_frames/generic_tab_active.png"
                      : "png/ui/settings/tab_frames/generic_tab_inactive.png",
              rect);
        text(list, labels[i], rect, 15, current || counts[i] > 0 ? gold : cream, H::Center,
             edo_font);
    }

    const ui::DrawRect field = canvas(layout.search_field);
    solid(list, field, black);
    solid(list, {field.x + 1, field.y + field.height - 2, field.width - 2, 1},
          model.search_focused() ? gold : muted);
    const bool has_search = !model.search_text().empty();
    bounded_text(list, has_search ? literal_text(model.search_text()) : "SEARCH PLAYER...",
                 {field.x + 9, field.y + 6, field.width - 18, 23}, 14, has_search ? cream : muted);
    // The intent is left empty here, so for this button an empty reason is what means enabled,
    // both in the next call and in append_refusals.
    const FriendsLobbyButton search{"SEARCH", {}, search_refusal(model, has_search)};
    button(list, model, FriendsLobbyControl::search, canvas(layout.search_button), search.label,
           search.reason.empty(), false);

    const auto friend_found = std::ranges::find(snapshot.friends, model.selected_friend_id(),
                                                &FriendsLobbyFriend::account_id);
    // An empty id means nothing is selected, and is checked so that an entry with an empty id
    // cannot match it. The pointer leads into the snapshot and is used only while this list is
    // built.
    const FriendsLobbyFriend* selected_friend =
        model.selected_friend_id().empty() || friend_found == snapshot.friends.end()
            ? nullptr
            : &*friend_found;
    const auto invitation_found = std::ranges::find(
        snapshot.invitations, model.selected_invitation_id(), &FriendsLobbyInvitation::id);
    const FriendsLobbyInvitation* invitation =
        model.selected_invitation_id().empty() || invitation_found == snapshot.invitations.end()
            ? nullptr
            : &*invitation_found;

    append_friend_list(list, model, invitation);
    append_side_panel(list, model, selected_friend, invitation);
    const FriendsLobbyButton primary = model.primary_button();
    const FriendsLobbyButton secondary = model.secondary_button();
    button(list, model, FriendsLobbyControl::primary, canvas(layout.primary_button), primary.label,
           primary.intent.has_value(), true);
    button(list, model, FriendsLobbyControl::secondary, canvas(layout.secondary_button),
           secondary.label, secondary.intent.has_value(), false);
    append_refusals(list, model, search, primary, secondary);
    append_status(list, model);

    const ui::DrawRect back = canvas(layout.back_button);
    const bool back_hovered = model.control_hovered(FriendsLobbyControl::back);
    image(list, "png/ui/common_elements/nav_bar/back_icon.png",
          {back.x + 2.5, back.y + 3.5, 25, 25}, white, back_hovered ? 1000 : 700);
    text(list, "BACK", {back.x + 35, back.y, back.width - 35, back.height}, 20,
         back_hovered ? cream : gold, H::Left, edo_font);
    // Both conditions are required, as in append_status, so the indicator and the status box agree
    // on whether the player is online.
    const bool online = model.service_available() && model.connected();
    constexpr ui::DrawRect indicator{548, 543, 190, 25};
    if (!online && model.account_required()) {
        // The sentence is longer than the indicator's box holds at a readable
        // size: it keeps the box's right edge and takes the free row beside
        // the back button.
        const double left = back.x + back.width + 8;
        // The width is worked out from the right edge, 548 + 190 = 738. If the back button ended
        // at 180, the text would start at 188 and be 550 wide.
        text(list, literal_text("OFFLINE: FRIENDS NEED AN ONLINE ACCOUNT"),
             {left, indicator.y, indicator.x + indicator.width - left, indicator.height}, 12, amber,
             H::Right);
    } else {
        text(list, online ? "CONNECTED" : "RECONNECTING...", indicator, 12, online ? green : amber,
             H::Right);
    }
    return list;
}

}  // namespace
}  // namespace friends_lobby_draw

ui::DrawList FriendsLobbyPresentation::build(const FriendsLobbyMenuModel& model,
                                             const FriendsLobbyPresentationContext& context) const {
    return friends_lobby_draw::build_screen(model, context);
}

}  // namespace quarrion::frontend
