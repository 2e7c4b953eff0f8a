// The player profile screen on the running client: the load of a profile as a
// background task with one request waiting behind it, its answer handed to
// the screen's model, and the screen's pointer.
#include <exception>

#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

namespace {

using ControlState = PlayerProfilePresentationContext::ControlState;

constexpr std::string_view score_service_missing =
    "the score service is not available in this build";
constexpr std::string_view achievements_failed = "the achievements page could not be opened";

// The classic layout's rectangles as the pointer is tested against them.
ui::Rect whole(ui::DrawRect rect) {
    // The casts cut fractions off, so an edge at 60.9 is tested as 60.
    return {static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y),
            static_cast<std::int32_t>(rect.width), static_cast<std::int32_t>(rect.height)};
}

// Without a pointer, or with it outside the rectangle, a control is normal even while the button
// is held. Holding therefore shows only on the control under the pointer.
ControlState control_state(ui::DrawRect rect, std::optional<ui::Point> point, bool held) {
    if (!point || !whole(rect).contains(*point)) return ControlState::normal;
    return held ? ControlState::pressed : ControlState::hover;
}

}  // namespace

NativeFrontendModule::Impl::ProfileOutcome
NativeFrontendModule::Impl::unavailable_profile_score_request(const ProfileQuery& query) {
    // The error text is set and both optionals stay empty, so pump_profile_request shows the text
    // and marks this request as failed.
    return {query.request, std::nullopt, std::string(score_service_missing), std::nullopt};
}

// The reload comes first because it makes the request taken below. The screen is pushed even if
// that request must wait for a running task.
void NativeFrontendModule::Impl::open_player_profile() {
    profile_menu.reload(score_account_id);
    if (const std::optional<PlayerProfileRequest> request = profile_menu.take_request()) {
        if (profile_task.valid())
            queued_profile_request = *request;  // after the running one
        else
            launch_profile_request(*request);
    }
    update_profile_control_states(std::nullopt);
    navigation.push(FrontendScreen::PlayerProfile);
}

// Call this only when no task is running: assigning over the future of a running std::async task
// would block until that task ends. The query is filled here and moved into the task, so the
// worker reads its own copy and not the module's members.
void NativeFrontendModule::Impl::launch_profile_request(PlayerProfileRequest request) {
    queued_profile_request.reset();
    ProfileQuery query;
    query.request = request;
    // Kept apart from the query because a task that throws returns no outcome to read the request
    // from.
    profile_task_request = request;
    // Another player's id is loaded as given; the own profile by the id the
    // last search found, or by the player's name.
    query.account_id = request.account_id != 0 ? request.account_id : score_account_id;
    query.player_name = config.player_name;
    query.profile_url = config.profile_url;
    profile_task = std::async(std::launch::async, profile_score_request, std::move(query));
}

void NativeFrontendModule::Impl::pump_profile_request() {
    // A wait of zero seconds only asks whether the answer is there, so the tick is not held up.
    // With no task running, nothing happens.
    if (!profile_task.valid() ||
        profile_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::optional<ProfileOutcome> outcome;
    // What escapes the task becomes the screen's failure; the tick goes on.
    try {
        // get() rethrows what the task threw and leaves the future invalid either way, which frees
        // the place for the next request.
        outcome = profile_task.get();
    } catch (const std::exception& e) {
        status_message = std::string("the profile could not be loaded: ") + e.what();
    } catch (...) {
        status_message = "the profile could not be loaded";
    }
    if (!outcome) {
        profile_menu.fail(profile_task_request);
    } else {
        // The id is kept even when the outcome also carries an error. If it is 42, the next
        // request with account id 0 is sent with 42.
        if (outcome->resolved_account_id) score_account_id = *outcome->resolved_account_id;
        if (!outcome->error.empty()) status_message = outcome->error;
        // An answer the screen refuses would leave it loading for good.
        const bool completed =
            outcome->error.empty() && outcome->profile &&
            profile_menu.complete(outcome->request,
                                  build_retail_player_profile(outcome->profile->player_name,
                                                              outcome->profile->stats));
        if (!completed) profile_menu.fail(outcome->request);
    }
    // The request is copied out first because launch_profile_request clears the queue.
    if (const std::optional<PlayerProfileRequest> queued = queued_profile_request)
        launch_profile_request(*queued);
}

// The order of the tests decides who gets a click: the inventory area, the back and achievements
// buttons, an open filter list, the tabs and last the filter box.
void NativeFrontendModule::Impl::handle_profile_click(ui::Point point) {
    const PlayerProfileLayout layout = player_profile_classic_layout();
    // On the inventory tab, clicks below y 137 end here, so they cannot reach the classic
    // controls. While a reveal is showing, the back rectangle is passed over and the click goes to
    // the inventory menu.
    if (profile_menu.selected_tab() == PlayerProfileTab::inventory && point.y > 137) {
        if (!inventory_menu.reveal && ui::Rect{60, 500, 170, 48}.contains(point)) {
            if (navigation.pop()) play_menu_sound(back_sound);
            return;
        }
        dispatch_inventory_action(inventory_menu.click(point));
        return;
    }
    if (whole(layout.back_button).contains(point)) {
        if (navigation.pop()) play_menu_sound(back_sound);
        return;
    }
    if (whole(layout.achievements_button).contains(point)) {
        profile_menu.activate_achievements();
        // The effect queued by the line above is drained at once. An error is recorded only when
        // opening the page fails.
        for (const PlayerProfileEffect effect : profile_menu.take_effects())
            if (effect == PlayerProfileEffect::open_achievements &&
                !window.open_external_url(web_page_address("/account")))
                last_error = std::string(achievements_failed);
        play_menu_sound(confirm_sound);
        return;
    }
    if (profile_menu.filter_open()) {
        const ui::Rect filter = whole(layout.filter);
        // The list has one row more than the tab has filters. With 3 filters it is 4 rows of 25,
        // or 100 high, starting one pixel below the filter box.
        const auto entries = static_cast<std::int32_t>(
            player_profile_tab_definition(profile_menu.selected_tab()).filters.size() + 1);
        const ui::Rect list{filter.x, filter.y + filter.height + 1, filter.width, 25 * entries};
        if (list.contains(point)) {
            // A click 60 pixels into the list gives 60 / 25, so row 2.
            profile_menu.select_filter(static_cast<std::uint64_t>((point.y - list.y) / 25));
            play_menu_sound(2);
            return;
        }
        // A click outside the list closes it and still runs through the tests below, so one click
        // can close the list and change the tab.
        profile_menu.close_filter();
    }
    const ui::Rect strip = whole(layout.tabs);
    if (strip.contains(point)) {
        const std::int32_t dx = point.x - strip.x;
        // Each tab takes a fifth of the strip. At a width of 503 a tab is 100 wide, and a click at
        // 502 gives 5, which the clamp brings back to 4. The width test keeps the divisor from
        // being zero.
        const std::int32_t index = std::clamp(strip.width > 9 ? dx / (strip.width / 5) : dx, 0, 4);
        profile_menu.select_tab(static_cast<PlayerProfileTab>(index));
        // Asked for only while no inventory has been received, so later visits to the tab do not
        // ask again.
        if (profile_menu.selected_tab() == PlayerProfileTab::inventory && !inventory_menu.received)
            dispatch_inventory_action(InventoryAction::refresh);
        play_menu_sound(2);
        return;
    }
    if (profile_menu.filter_visible() && whole(layout.filter).contains(point)) {
        profile_menu.toggle_filter();
        play_menu_sound(2);
    }
}

void NativeFrontendModule::Impl::update_profile_control_states(std::optional<ui::Point> point) {
    const PlayerProfileLayout layout = player_profile_classic_layout();
    profile_back_state = control_state(layout.back_button, point, profile_pressed);
    profile_achievements_state = control_state(layout.achievements_button, point, profile_pressed);
    // A hidden filter stays normal, even with the pointer over the place where it would be.
    profile_filter_state = profile_menu.filter_visible()
                               ? control_state(layout.filter, point, profile_pressed)
                               : ControlState::normal;
}

ui::DrawList NativeFrontendModule::Impl::player_profile_draw_list(ui::PixelExtent extent) {
    PlayerProfilePresentationContext context;
    context.width = extent.width;
    context.height = extent.height;
    context.back_state = profile_back_state;
    context.achievements_state = profile_achievements_state;
    context.filter_state = profile_filter_state;
    context.kill_death_label = localized_text("KILL_DEATH_RATIO");
    context.level_label = localized_text("LEVEL");
    ui::DrawList list = PlayerProfilePresentation::build(profile_menu, context);
    // Until the document-based screen exists, the inventory tab shows the
    // native one.
    if (profile_menu.selected_tab() == PlayerProfileTab::inventory && !inventory_view) {
        ui::DrawList inventory = inventory_menu.build();
        // Appended after the profile's own commands, so the inventory is drawn over them.
        for (ui::DrawCommand& command : inventory.mutable_commands())
            list.push(std::move(command));
    }
    return list;
}

}  // namespace quarrion::frontend
