// The player profile screen on the running client: the load of a profile as a
// background task with one request waiting behind it, its answer handed to
// the screen's model, and the screen's pointer.
#include <array>
#include <exception>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/scores/scores_room_impl.h"
#include "frontend/shell/shell_types.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/online/emberline_identity_service.h"

namespace quarrion::frontend {

namespace {

using ControlState = PlayerProfilePresentationContext::ControlState;

// Goes to last_error; the status line gets a longer sentence that includes the address.
constexpr std::string_view achievements_failed = "the achievements page could not be opened";
// The screen's status line, under the stats panel.
constexpr ui::DrawRect profile_notice_rect{166, 458, 464, 28};
// The same colour as the failure text on the leaderboard.
constexpr ui::ColorRgba8 profile_notice_color{244, 236, 187, 255};

// The classic layout's rectangles as the pointer is tested against them.
ui::Rect whole(ui::DrawRect rect) {
    // Fractions are cut off, not rounded, as on the leaderboard.
    return {static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y),
            static_cast<std::int32_t>(rect.width), static_cast<std::int32_t>(rect.height)};
}

// Copies both numbers of each stat under its id and lets build_retail_player_profile() make the
// rows from them, so the screen's model needs no network types.
PlayerProfileData profile_data(const network::TindervaleProfileRecord& record) {
    RetailProfileScores scores;
    for (const auto& [stat, score] : record.stats)
        scores.emplace(stat, RetailProfileScoreValue{score.primary, score.secondary});
    return build_retail_player_profile(record.name, scores);
}

// Being held counts only over the control itself: dragging off a pressed button turns it back to
// normal, and dragging back on shows it pressed again.
ControlState control_state(ui::DrawRect rect, std::optional<ui::Point> point, bool held) {
    if (!point || !whole(rect).contains(*point)) return ControlState::normal;
    return held ? ControlState::pressed : ControlState::hover;
}

}  // namespace

// The task's body: touches only its query, the identity service (which
// serialises its own work) and the score functions.
ScoresRoomImpl::ProfileOutcome ScoresRoom::run_profile_query(const ProfileQuery& query) {
    ProfileOutcome outcome;
    outcome.request = query.request;
    // Both conditions are needed. If the identity service is absent, the query goes on to the
    // score service with the account id it carries.
    if (query.own_profile && query.identity) {
        network::TindervaleProfileResult own = query.identity->own_profile();
        outcome.profile = std::move(own.profile);
        outcome.error = std::move(own.error);
        return outcome;
    }
    std::uint64_t account = query.account_id;
    // With no id known, the player is searched for by name, and the id found is then used for the
    // fetch.
    if (account == 0) {
        const std::optional<std::uint64_t> found =
            network::resolve_tindervale_account_id(query.score, query.player_name, outcome.error);
        // The lookup was given outcome.error to write to, so its reason goes back with the
        // outcome, without a profile.
        if (!found) return outcome;
        account = *found;
        // Set only after a search, so the pump does not store an id that was known already.
        outcome.resolved_account_id = account;
    }
    network::TindervaleProfileResult fetched =
        network::fetch_tindervale_profile(query.score, account);
    outcome.profile = std::move(fetched.profile);
    outcome.error = std::move(fetched.error);
    return outcome;
}

// Gives the player's score account: the signed-in id if there is one, else an id found earlier
// under the present name, else 0 for unknown. An id found for "Ann" gives 0 once the configured
// name is "Bob", and counts again if the name returns to "Ann".
std::uint64_t ScoresRoomImpl::own_score_account_id() const {
    if (services_.config.player_id != 0)
        return services_.config.player_id;  // the signed-in account's
    // An id found under another name (before a sign-in or a sign-out) is
    // someone else's.
    return score_account_name == services_.config.player_name ? score_account_id : 0;
}

// An empty subject marks the profile as the player's own. It has to be cleared before the call
// below, because the launch reads it.
void ScoresRoomImpl::open_player_profile() {
    profile_subject.reset();
    show_player_profile(own_score_account_id());
}

void ScoresRoomImpl::open_other_player_profile(std::uint64_t account_id, std::string name) {
    const std::uint64_t own = own_score_account_id();
    // The test for 0 keeps two unknown ids from passing for the same player: while the own id is
    // unknown, a row with id 0 and a name still opens that player's profile. With neither an id
    // nor a name there is nothing to search for, so the own profile opens.
    if ((account_id != 0 && account_id == own) || (account_id == 0 && name.empty())) {
        open_player_profile();
        return;
    }
    // Must be set before the profile is shown, since the launch takes the name to search for from
    // it.
    profile_subject = ProfileSubject{account_id, std::move(name)};
    show_player_profile(account_id);
}

// Both ways of opening a profile end here. The model is reloaded for the account and its request
// is started, or parked while a task is held; the screen is pushed without waiting for the answer.
void ScoresRoomImpl::show_player_profile(std::uint64_t account_id) {
    profile_notice.clear();
    profile_menu.reload(account_id);
    if (const std::optional<PlayerProfileRequest> request = profile_menu.take_request()) {
        // There is one waiting place. Opening two more profiles during a load keeps only the last
        // of them.
        if (profile_task.valid())
            queued_profile_request = *request;  // after the running one
        else
            launch_profile_request(*request);
    }
    // No pointer position is known for the new screen, so the controls start as normal and do not
    // keep the look they had when it was last shown.
    update_profile_control_states(std::nullopt);
    services_.navigation.push(FrontendScreen::PlayerProfile);
}

// Runs only while no task is held, because assigning over a future from std::async waits for its
// task. Names, addresses and ids are copied into the query, so the task does not read the room.
void ScoresRoomImpl::launch_profile_request(PlayerProfileRequest request) {
    queued_profile_request.reset();
    ProfileQuery query;
    query.request = request;
    query.score.leaderboard_url = services_.config.leaderboard_url;
    query.score.profile_url = services_.config.profile_url;
    query.score.ca_file = services_.config.ca_file;
    query.identity = services_.identity.service();
    query.player_name = services_.config.player_name;
    // Another player's id is loaded as given. The own profile comes from
    // the identity service while the player holds an online session, else
    // from the score service by the known id or, with none known, by the
    // id a search for the player's name finds.
    // Another player's is found by their name when their id is not known;
    // what that search finds is theirs, not the player's.
    const std::uint64_t own = own_score_account_id();
    // Fixed at launch for the pump: another profile may have been opened by the time the answer
    // comes, and profile_subject would then tell about that one.
    profile_task_own = !profile_subject;
    // With own id 5, request 77 loads 77, and request 5 loads 5 as the own profile if a session is
    // online. A subject with id 0 is searched for by its name. With request 0 and no own id no
    // branch applies: account_id stays 0 and the search uses the player's configured name.
    if (profile_subject && request.account_id == 0) {
        query.player_name = profile_subject->name;
    } else if (request.account_id != 0 && request.account_id != own) {
        query.account_id = request.account_id;
    } else if (own != 0) {
        query.account_id = own;
        query.own_profile = services_.identity.has_online_session();
    }
    // Needed if the task throws, as there is then no outcome to name the request.
    profile_task_request = request;
    // Must be read before the query is moved into the task. For a search by another player's name
    // this holds that name, and profile_task_own keeps the pump from storing it.
    profile_task_player_name = query.player_name;
    profile_task = std::async(std::launch::async, profile_score_request, std::move(query));
}

// Returns at once while the load is running. A finished one is applied to the model before the
// waiting request is launched, so two profile tasks do not run side by side.
void ScoresRoomImpl::pump_profile_request() {
    if (!profile_task.valid() ||
        profile_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::optional<ProfileOutcome> outcome;
    // What escapes the task becomes the screen's failure; the tick goes on.
    try {
        outcome = profile_task.get();
    } catch (const std::exception& e) {
        load_failure = std::string("the profile could not be loaded: ") + e.what();
    } catch (...) {
        load_failure = "the profile could not be loaded";
    }
    if (!outcome) {
        if (profile_menu.fail(profile_task_request)) profile_notice = load_failure;
    } else {
        // An id found by searching for another player must not become the player's own, so both
        // conditions are checked. The id and the name are stored together, because
        // own_score_account_id() trusts the id only under that name.
        if (outcome->resolved_account_id && profile_task_own) {
            score_account_id = *outcome->resolved_account_id;
            score_account_name = profile_task_player_name;
        }
        // Recorded for each failed load, whether or not the model accepts the failure below.
        if (!outcome->error.empty()) load_failure = outcome->error;
        // An answer the screen refuses would leave it loading for good.
        const bool completed =
            outcome->error.empty() && outcome->profile &&
            profile_menu.complete(outcome->request, profile_data(*outcome->profile));
        if (!completed && profile_menu.fail(outcome->request)) profile_notice = outcome->error;
    }
    // Copied before the call, since the launch clears the waiting request.
    if (const std::optional<PlayerProfileRequest> queued = queued_profile_request)
        launch_profile_request(*queued);
}

// Fills the screen with made-up data under a fixed account id and starts no load. The first list
// gets 17 rank rows, all at the same level; the other three get headings with stat rows beneath
// them.
void ScoresRoomImpl::load_parity_profile_fixture() {
    constexpr std::uint64_t sample_account = 2565;
    profile_notice.clear();
    PlayerProfileData data;
    data.player_name = services_.config.player_name;
    data.kill_death_ratio = 1.75;
    for (const std::string_view rank :
         {"SOLDIER", "SCOUT", "ENGINEER2", "MINER", "GANGSTER", "SPECIALIST", "MEDIC", "TDM_TITLE",
          "CTF_TITLE", "DIAMOND_MINE_TITLE", "DEMOLITION_TITLE", "MULTIHILL_TITLE",
          "OCCUPATION_MODE_TITLE", "TC_TITLE", "VIP_MODE_TITLE", "ZOMBIE_MODE_TITLE", "CLASSIC"})
        data.rows[0].push_back(
            {PlayerProfileRowKind::rank, {}, std::string(rank), "ADVANCED", {}, {}});
    // A heading carries its key both as category and as key; the stat rows under it repeat that
    // key as their category, which ties them to it.
    const auto heading = [](std::string_view key) {
        return PlayerProfileRow{
            PlayerProfileRowKind::category, std::string(key), std::string(key), {}, {}, {}};
    };
    // The progress may be left out, and in this data only the first kills row has one.
    const auto stat = [](std::string_view category, std::string_view key, std::string_view value,
                         std::optional<double> progress = std::nullopt) {
        return PlayerProfileRow{PlayerProfileRowKind::stat,
                                std::string(category),
                                std::string(key),
                                std::string(value),
                                progress,
                                {}};
    };
    data.rows[1] = {heading("GENERAL"), stat("GENERAL", "LEADERBOARD_KILLS", "1,284", 0.4),
                    stat("GENERAL", "HOURS_PLAYED", "36"), heading("CTF_TITLE"),
                    stat("CTF_TITLE", "LEADERBOARD_CAPTURE", "57")};
    data.rows[2] = {heading("SOLDIER"), stat("SOLDIER", "LEADERBOARD_KILLS", "912"),
                    heading("MINER"), stat("MINER", "BLOCKS_DESTROYED", "4,310")};
    data.rows[3] = {heading("WEAPON_ACCURACY"), stat("WEAPON_ACCURACY", "RIFLE", "31%")};
    show_profile(sample_account, std::move(data));
}

// Completes the model's request directly instead of launching a task. Unlike
// show_leaderboard_rows(), it returns false when the model has no request to answer.
bool ScoresRoomImpl::show_profile(std::uint64_t account_id, PlayerProfileData data) {
    profile_menu.reload(account_id);
    const std::optional<PlayerProfileRequest> request = profile_menu.take_request();
    return request && profile_menu.complete(*request, std::move(data));
}

// The order of the tests matters. On the inventory tab nearly all of the area below the tabs
// belongs to the inventory and is dealt with first; then come the back and achievements buttons,
// an open filter list, the tabs and last the filter box.
void ScoresRoomImpl::handle_profile_click(ui::Point point) {
    const PlayerProfileLayout layout = player_profile_classic_layout();
    // Clicks at y 137 or above go on to the tests below, so the player can still leave the
    // inventory by the tabs.
    if (profile_menu.selected_tab() == PlayerProfileTab::inventory && point.y > 137) {
        // While the inventory is revealing something the back area is not tested, and the click
        // goes to the inventory like any other.
        if (!services_.inventory.inventory_revealing() &&
            ui::Rect{60, 500, 170, 48}.contains(point)) {
            if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
            return;
        }
        services_.inventory.handle_inventory_click(point);
        return;
    }
    if (whole(layout.back_button).contains(point)) {
        if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
        return;
    }
    if (whole(layout.achievements_button).contains(point)) {
        profile_menu.activate_achievements();
        // The model only notes that the page is wanted; the opening is done here. Taking the
        // effects out in the same click leaves none behind for a later one.
        for (const PlayerProfileEffect effect : profile_menu.take_effects()) {
            if (effect != PlayerProfileEffect::open_achievements) continue;
            // The page opens outside the client; the status line says where.
            const std::string address = web_page_address("/account");
            // If the desktop refuses, the address is put in the status line so that the player can
            // open the page by hand. The confirm sound plays in both cases.
            if (services_.window.open_external_url(address)) {
                profile_notice = "The achievements page opened in your web browser.";
            } else {
                services_.last_error = std::string(achievements_failed);
                profile_notice =
                    "The desktop could not open the achievements page (" + address + ").";
            }
        }
        services_.input.play_menu_sound(menu_sound::confirm);
        return;
    }
    if (profile_menu.filter_open()) {
        const ui::Rect filter = whole(layout.filter);
        // The list has one entry more than the tab has filters: four filters make five entries and
        // a height of 100.
        const auto entries = static_cast<std::int32_t>(
            player_profile_tab_definition(profile_menu.selected_tab()).filters.size() + 1);
        // The entries are hit where the drop-down draws them.
        constexpr std::int32_t entry_height = 20;
        const ui::Rect list{filter.x, filter.y + filter.height + 1, filter.width,
                            entry_height * entries};
        // Inside the list the offset cannot be negative, so the cast to unsigned holds: 45 units
        // down is entry 2.
        if (list.contains(point)) {
            select_profile_filter(static_cast<std::uint64_t>((point.y - list.y) / entry_height));
            services_.input.play_menu_sound(2);
            return;
        }
        // A click outside the list closes it and is not used up, so the same click can also change
        // the tab.
        profile_menu.close_filter();
    }
    const ui::Rect strip = whole(layout.tabs);
    if (strip.contains(point)) {
        const std::int32_t dx = point.x - strip.x;
        // The strip is split into five equal parts. Whole-number division leaves a rest at the
        // right edge: with a width of 464 a part is 92 wide, and an offset of 463 gives 5, which
        // the clamp brings back to 4. For a strip of 9 or less the offset itself is the index,
        // which also avoids dividing by zero.
        const std::int32_t index = std::clamp(strip.width > 9 ? dx / (strip.width / 5) : dx, 0, 4);
        // The inventory shown is the player's own, never another player's.
        if (profile_subject && index == static_cast<std::int32_t>(PlayerProfileTab::inventory)) {
            profile_notice = "Only your own inventory can be shown.";
            return;
        }
        select_profile_tab(static_cast<PlayerProfileTab>(index));
        // The inventory is asked for only if none has been received yet, so going back and forth
        // between tabs does not send a request each time.
        if (profile_menu.selected_tab() == PlayerProfileTab::inventory &&
            !services_.inventory.inventory_received())
            services_.inventory.dispatch_inventory_action(InventoryAction::refresh);
        services_.input.play_menu_sound(2);
        return;
    }
    if (profile_menu.filter_visible() && whole(layout.filter).contains(point)) {
        toggle_profile_filter();
        services_.input.play_menu_sound(2);
    }
}

// Works out all three looks from one pointer position, the held flag and the model. A hidden
// filter stays normal even with the pointer over its place.
void ScoresRoomImpl::update_profile_control_states(std::optional<ui::Point> point) {
    const PlayerProfileLayout layout = player_profile_classic_layout();
    profile_back_state = control_state(layout.back_button, point, profile_pointer_held);
    profile_achievements_state =
        control_state(layout.achievements_button, point, profile_pointer_held);
    profile_filter_state = profile_menu.filter_visible()
                               ? control_state(layout.filter, point, profile_pointer_held)
                               : ControlState::normal;
}

ui::DrawList ScoresRoomImpl::player_profile_draw_list(ui::PixelExtent extent) const {
    PlayerProfilePresentationContext context;
    context.width = extent.width;
    context.height = extent.height;
    context.back_state = profile_back_state;
    context.achievements_state = profile_achievements_state;
    context.filter_state = profile_filter_state;
    context.kill_death_label = services_.text.localized("KILL_DEATH_RATIO");
    context.level_label = services_.text.localized("LEVEL");
    // A load that failed for a reason other than a missing profile (the
    // service refused or could not be reached) is not a "not found".
    context.load_failed = profile_menu.state() == PlayerProfileMenuState::failed &&
                          !profile_notice.empty() &&
                          profile_notice.find("not found") == std::string::npos;
    ui::DrawList list = PlayerProfilePresentation::build(profile_menu, context);
    // The status line is not drawn over the inventory. The text itself is kept, so it is there
    // again on the other tabs.
    if (!profile_notice.empty() && profile_menu.selected_tab() != PlayerProfileTab::inventory) {
        // Between the panel and the buttons; the text comes from outside.
        ui::TextDrawCommand notice =
            menu_draw::text(literal_text(profile_notice), menu_draw::small_print_font, 14,
                            profile_notice_rect, profile_notice_color);
        notice.horizontal = ui::HorizontalTextAlignment::Center;
        list.push(std::move(notice));
    }
    // Until the document-based screen exists, the inventory tab shows the
    // native one.
    if (profile_menu.selected_tab() == PlayerProfileTab::inventory &&
        !services_.inventory.has_inventory_view()) {
        // Added after everything else, so the inventory is drawn over the profile. The commands
        // can be moved out because this list is a local one.
        ui::DrawList inventory = services_.inventory.view().menu.build();
        for (ui::DrawCommand& command : inventory.mutable_commands())
            list.push(std::move(command));
    }
    return list;
}

PlayerProfileTab ScoresRoomImpl::profile_tab() const {
    return profile_menu.selected_tab();
}

// Changes the model only; the sound and the inventory refresh are up to the click handler.
bool ScoresRoomImpl::select_profile_tab(PlayerProfileTab tab) {
    return profile_menu.select_tab(tab);
}

bool ScoresRoomImpl::toggle_profile_filter() {
    return profile_menu.toggle_filter();
}

// The index counts the entries of the open list from the top, starting at 0.
bool ScoresRoomImpl::select_profile_filter(std::uint64_t index) {
    return profile_menu.select_filter(index);
}

bool ScoresRoomImpl::scroll_profile_rows(std::int32_t rows) {
    return profile_menu.scroll_rows(rows);
}

// Sets the id without its name. own_score_account_id() returns it only while score_account_name
// equals the configured name and no signed-in id takes its place.
void ScoresRoomImpl::set_score_account_id(std::uint64_t account_id) {
    score_account_id = account_id;
}

// A press without a position does not count as held, so the release after it makes no click.
void ScoresRoomImpl::press_profile_pointer(std::optional<ui::Point> pixels) {
    profile_pointer_held = pixels.has_value();
    update_profile_control_states(pixels);
}

// The click happens on release, at the point of release, and only after a press that was not
// cancelled. The flag is dropped before the click is handled, and the looks are worked out last,
// because the click may have changed the tab and with it whether the filter is visible.
void ScoresRoomImpl::release_profile_pointer(std::optional<ui::Point> pixels) {
    const bool clicked = profile_pointer_held && pixels;
    profile_pointer_held = false;
    if (clicked) handle_profile_click(*pixels);
    update_profile_control_states(pixels);
}

namespace {

// The array lasts as long as the program, so the span owned_screens() returns over it stays valid.
constexpr std::array score_screens{FrontendScreen::PlayerProfile, FrontendScreen::Leaderboard};

}  // namespace

std::span<const FrontendScreen> ScoresRoomImpl::owned_screens() const {
    return score_screens;
}

// Every screen other than the profile is treated as the leaderboard, here and in most of the
// handlers below, so they must be called only for the two owned screens.
ui::DrawList ScoresRoomImpl::screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const {
    return screen == FrontendScreen::PlayerProfile ? player_profile_draw_list(extent)
                                                   : leaderboard_draw_list(extent);
}

// The leaderboard has no pressed look and acts on release, so a press does nothing there.
void ScoresRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::PlayerProfile) press_profile_pointer(pointer.pixels);
}

// The two screens read different fields: the profile takes whole pixels, while the leaderboard
// takes the finer point that its hover code divides by 8.
void ScoresRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::PlayerProfile)
        update_profile_control_states(pointer.pixels);
    else
        update_leaderboard_hover(pointer.point);
}

void ScoresRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                            std::uint8_t) {
    // The profile is told even when there is no position, because it has to let go of its held
    // flag. The leaderboard keeps no such flag and needs a position.
    if (screen == FrontendScreen::PlayerProfile)
        release_profile_pointer(pointer.pixels);
    else if (pointer.pixels)
        handle_leaderboard_click(*pointer.pixels);
}

void ScoresRoomImpl::screen_wheel(FrontendScreen screen, ui::Point, std::int32_t steps) {
    if (screen == FrontendScreen::Leaderboard) {
        leaderboard_wheel(steps);
        return;
    }
    // The profile's inventory tab scrolls its own grid.
    if (services_.inventory.inventory_wheel(steps)) return;
    // The sign is turned round as on the leaderboard, and the sound plays only if the rows moved.
    if (scroll_profile_rows(-steps)) services_.input.play_menu_sound(menu_sound::scroll);
}

// False hands the event back to the caller, which is wanted for a Back press alone. All other
// input is reported as taken, even where the leaderboard does nothing with it.
bool ScoresRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    // Back steps to the screen below; the profile's inventory tab takes the
    // rest of its keys.
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press)
        return false;
    if (screen == FrontendScreen::PlayerProfile) services_.inventory.handle_inventory_input(event);
    return true;
}

void ScoresRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_pointers();
}

// Opens the leaderboard with a fresh load, or else the player's own profile. Another player's
// profile is not reached this way but through open_other_player_profile(), which needs an id or a
// name.
bool ScoresRoomImpl::screen_open(FrontendScreen screen, FrontendScreen) {
    if (screen == FrontendScreen::Leaderboard)
        open_leaderboard();
    else
        open_player_profile();
    return true;
}

}  // namespace quarrion::frontend
