// The leaderboard screen on the running client: one score-service request
// at a time as a background task with the newest waiting behind it, the
// service's records turned into display rows with social names, and the
// screen's clicks, hover and wheel on the same layouts it is drawn with.
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "frontend/localization/english_text.h"
#include "frontend/match/match_overlays.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/scores/scores_room_impl.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/online/emberline_social_client.h"
#include "network/online/tindervale_scores.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

namespace leaderboard_glue {
namespace {

// Despite its name, this also sounds when a drop-down opens or closes, a column is sorted or a row
// is selected.
constexpr std::uint8_t scroll_sound = 2;
constexpr std::string_view leaderboard_failed = "The leaderboard could not be loaded";

// A rectangle as the pointer is tested against it: whole units, half-open.
bool hits(ui::DrawRect rect, ui::Point point) {
    // The casts drop fractions, so a layout rectangle starting at 10.7 with a width of 22.9 is
    // tested as 10 up to, but not including, 32.
    return ui::Rect{static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y),
                    static_cast<std::int32_t>(rect.width), static_cast<std::int32_t>(rect.height)}
        .contains(point);
}

// Takes the text only if all of it is one unsigned decimal number. "12a" stops early and fails on
// the end check, "-5" and an empty text are no number, and a value beyond 64 bits is reported as
// an error. "0" passes, so a caller for whom 0 means unknown has to reject it itself.
std::optional<std::uint64_t> decimal_id(std::string_view text) {
    std::uint64_t id = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, id);
    if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
    return id;
}

// The display rows of a page, in the service's order. A record without a
// name would make the model refuse the whole page, so it is left out.
std::vector<LeaderboardRow> leaderboard_rows(
    LeaderboardType type, const std::vector<network::TindervaleLeaderboardRecord>& records) {
    std::vector<LeaderboardRow> rows;
    // The preset supplies the stat columns of the boards other than the general one. A type
    // without a preset gives no rows at all.
    const std::optional<network::TindervaleLeaderboardPreset> preset =
        network::tindervale_leaderboard_preset(static_cast<std::uint8_t>(type));
    if (!preset) return rows;
    rows.reserve(records.size());
    for (const network::TindervaleLeaderboardRecord& record : records) {
        if (record.name.empty()) continue;
        // A stat the service left out reads as 0, so each row still has the same number of values
        // as the others on its board.
        const auto stat = [&](std::uint32_t id) {
            const auto found = record.stats.find(id);
            return found == record.stats.end() ? 0.0 : found->second.secondary;
        };
        LeaderboardRow row{record.account_id, record.rank, record.name, {}};
        // The score comes first on each board. The general board adds five fixed values after it,
        // six in all; the others add one per stat id of the preset, in the preset's order.
        row.values.push_back(score_text(record.score.secondary, 2));
        if (type == LeaderboardType::general) {
            const double kills = stat(1), deaths = stat(220);
            row.values.push_back(score_text(kills, 2));
            row.values.push_back(score_text(deaths, 2));
            // Up to one death the ratio is just the kills, which also avoids dividing by zero: 30
            // kills with 12 deaths give 2.5, while 30 kills with 0 or 1 death give 30.
            row.values.push_back(score_text(deaths > 1 ? kills / deaths : kills, 3));
            row.values.push_back(score_text(stat(159), 2));
            row.values.push_back(score_text(stat(160), 2));
        } else {
            for (const std::uint32_t id : preset->stat_ids)
                row.values.push_back(score_text(stat(id), 2));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace
}  // namespace leaderboard_glue

using leaderboard_glue::hits;
using leaderboard_glue::scroll_sound;

// Finds the account first where the scope needs one, then fetches the page. The request travels
// back in the outcome, so that the pump can hand the answer to the model for the request it
// belongs to, even if a newer one is waiting by then.
ScoresRoomImpl::LeaderboardOutcome ScoresRoom::fetch_leaderboard_page(
    const LeaderboardQuery& query) {
    LeaderboardOutcome outcome{query.request, {}, {}, std::nullopt};
    network::TindervaleScoreServiceConfig service;
    service.leaderboard_url = query.leaderboard_url;
    service.profile_url = query.profile_url;
    // These limits bound what one load can cost: the byte limit is 2 * 1024 * 1024, and a page
    // holds at most 512 rows.
    service.timeout_ms = 5000;
    service.max_response_bytes = 2'097'152;
    service.max_rows = 512;
    service.ca_file = query.ca_file;
    std::uint64_t account = query.account_id;
    // A global page is fetched without a search, even with account 0. The other scopes are
    // relative to a player, so an unknown id is looked up by name first.
    if (account == 0 && query.request.scope != LeaderboardScope::global) {
        std::optional<std::uint64_t> found =
            network::resolve_tindervale_account_id(service, query.player_name, outcome.error);
        // The lookup got outcome.error by reference, so its reason goes back with the outcome,
        // without records.
        if (!found) return outcome;
        account = *found;
        // Set only when a search was made. That is how the pump tells a newly found id from one
        // the query already carried.
        outcome.resolved_account_id = found;
    }
    // The type and the scope cross over by number, so the enumerators here and in the network
    // layer must keep the same values.
    network::TindervaleLeaderboardResult page = network::fetch_tindervale_leaderboard(
        service, static_cast<std::uint8_t>(query.request.type),
        static_cast<network::TindervaleLeaderboardScope>(query.request.scope), account,
        query.friend_ids);
    outcome.records = std::move(page.rows);
    outcome.error = std::move(page.error);
    return outcome;
}

// The accepted friends whose score account is known, each with the name to show. It serves twice:
// the ids go into a friends query, and the names are put on the rows that come back.
std::vector<LeaderboardPersona> ScoresRoomImpl::social_leaderboard_personas() const {
    std::vector<LeaderboardPersona> personas;
    const std::optional<network::EmberlineSocialSnapshot> social =
        services_.social.social_snapshot();
    // Without a snapshot the list is empty, so a friends query then carries no friend ids.
    if (!social) return personas;
    for (const network::EmberlineSocialFriend& entry : social->friends) {
        if (entry.friendship_status != "accepted") continue;
        const std::optional<std::uint64_t> id = leaderboard_glue::decimal_id(entry.legacy_id);
        // An id of 0 stands for an unknown account throughout this room, so such a friend could
        // not be matched to a row.
        if (!id || *id == 0) continue;
        personas.push_back({*id, entry.nickname.empty() ? entry.username : entry.nickname});
    }
    return personas;
}

// The model is invalidated before it is asked for a request, and the screen is pushed without
// waiting for the load. The answer arrives later through pump_leaderboard_request().
void ScoresRoomImpl::open_leaderboard() {
    leaderboard_menu.invalidate();
    dispatch_leaderboard_request();
    services_.navigation.push(FrontendScreen::Leaderboard);
}

// Call this only when no task is held: assigning over a future from std::async waits for its task
// to end, which would stall the client. The request is taken by value, and everything the task
// needs is copied into the query, so config changes made meanwhile do not reach it.
void ScoresRoomImpl::launch_leaderboard_request(LeaderboardRequest request) {
    queued_leaderboard_request.reset();
    // Kept for the case where the task throws: there is no outcome then to say which request
    // failed.
    leaderboard_task_request = request;
    LeaderboardQuery query;
    query.request = request;
    query.leaderboard_url = services_.config.leaderboard_url;
    query.profile_url = services_.config.profile_url;
    query.ca_file = services_.config.ca_file;
    query.player_name = services_.config.player_name;
    // This is 0 while the player's id is unknown, which makes the fetcher search by player_name
    // unless the scope is global.
    query.account_id = own_score_account_id();
    if (request.scope == LeaderboardScope::friends)
        for (const LeaderboardPersona& persona : social_leaderboard_personas())
            query.friend_ids.push_back(persona.account_id);
    // The configured name can change while the task runs. An id the search finds belongs to the
    // name used here, so that name is kept beside it.
    leaderboard_task_player_name = query.player_name;
    leaderboard_task = std::async(std::launch::async, leaderboard_fetcher, std::move(query));
}

// Starts the model's pending request, or parks it while a task is held. If A is running and the
// player picks B and then C, C overwrites B; when A is collected only C is sent, and B never
// reaches the service.
void ScoresRoomImpl::dispatch_leaderboard_request() {
    const std::optional<LeaderboardRequest> request = leaderboard_menu.take_request();
    if (!request) return;
    if (leaderboard_task.valid())
        queued_leaderboard_request = *request;  // only the newest waits
    else
        launch_leaderboard_request(*request);
}

// Polls with a zero wait, so it returns at once while the load is still running. When the task is
// done it applies the answer to the model first and only then starts the waiting request.
void ScoresRoomImpl::pump_leaderboard_request() {
    if (!leaderboard_task.valid() ||
        leaderboard_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // What escapes the task fails its board instead of ending the client;
    // the request it ran is still the one the model waits for.
    const LeaderboardRequest ran = leaderboard_task_request;
    // Stays empty if get() throws, and that is the sign the code below uses for a task without an
    // outcome.
    std::optional<LeaderboardOutcome> outcome;
    try {
        outcome = leaderboard_task.get();
    } catch (const std::exception& e) {
        load_failure = std::string(leaderboard_glue::leaderboard_failed) + ": " + e.what();
    } catch (...) {
        load_failure = std::string(leaderboard_glue::leaderboard_failed) + ".";
    }
    // An empty future is what dispatch_leaderboard_request() reads as free to launch, so this is
    // done whether or not the task threw.
    leaderboard_task = {};
    if (!outcome) {
        // The screen's sentence changes only if the model accepts the failure for this request.
        // load_failure keeps the reason either way.
        if (leaderboard_menu.fail(ran)) leaderboard_failure = load_failure;
    } else {
        // An id found under the name the task searched for; after a sign-out
        // or a sign-in it is someone else's, and own_score_account_id()
        // gives it to no one.
        if (outcome->resolved_account_id) {
            // The id and its name are stored as a pair. If the search ran for "Ann" and the player
            // is "Bob" by now, the pair says "Ann" and own_score_account_id() does not return this
            // id for "Bob".
            score_account_id = *outcome->resolved_account_id;
            score_account_name = leaderboard_task_player_name;
        }
        // The error text alone decides between failure and success; records that came with an
        // error are not shown.
        if (!outcome->error.empty()) {
            load_failure = outcome->error;
            if (leaderboard_menu.fail(outcome->request))
                leaderboard_failure =
                    std::string(leaderboard_glue::leaderboard_failed) + ": " + outcome->error;
        } else {
            // The type is that of the request that was answered, since the player may have picked
            // another board in the meantime.
            std::vector<LeaderboardRow> rows =
                leaderboard_glue::leaderboard_rows(outcome->request.type, outcome->records);
            // The friends are read again rather than kept from the launch, as the list may have
            // changed. The own id is read after the found id was stored above, so an id found by
            // this very load already counts as the player's.
            const std::vector<LeaderboardPersona> personas = social_leaderboard_personas();
            apply_retail_leaderboard_personas(rows, own_score_account_id(),
                                              services_.config.player_name, personas);
            // Rows the model refuses would leave the board loading for good.
            if (!leaderboard_menu.complete(outcome->request, std::move(rows)) &&
                leaderboard_menu.fail(outcome->request))
                leaderboard_failure = std::string(leaderboard_glue::leaderboard_failed) +
                                      ": the service's rows were refused.";
        }
    }
    // The request is copied out first, because the launch clears the member it is read from. A
    // failed load does not hold up the one waiting.
    if (const std::optional<LeaderboardRequest> queued = queued_leaderboard_request)
        launch_leaderboard_request(*queued);
}

// Drawing asks for names, while hit testing passes false and leaves name_text_width unset. The
// measuring functions capture this room, so a context must not outlive it.
LeaderboardPresentationContext ScoresRoomImpl::leaderboard_context(std::int32_t width,
                                                                   std::int32_t height,
                                                                   bool with_names) const {
    LeaderboardPresentationContext context{width, height, 1000, {}, {}};
    // Text is measured at a whole size of at least 1: 11.6 is measured as 12 and 0.3 as 1.
    context.header_text_width = [this](std::string_view key, double size) {
        return services_.text.measure_key(key, std::max(std::round(size), 1.0));
    };
    if (with_names)
        context.name_text_width = [this](std::string_view name, double size) {
            return services_.text.measure(name, std::max(std::round(size), 1.0),
                                          menu_draw::small_print_font);
        };
    return context;
}

ui::DrawList ScoresRoomImpl::leaderboard_draw_list(ui::PixelExtent extent) const {
    ui::DrawList list = LeaderboardPresentation().build(
        leaderboard_menu, leaderboard_context(extent.width, extent.height, true));
    // The model can be in the failed state while no sentence is stored; the general one is drawn
    // then, so the place is not left blank.
    if (leaderboard_menu.state() == LeaderboardLoadState::failed) {
        // In the table's place: an empty table would read as a board nobody
        // has scored on.
        ui::TextDrawCommand failed = menu_draw::text(
            literal_text(leaderboard_failure.empty()
                             ? std::string(leaderboard_glue::leaderboard_failed) + "."
                             : leaderboard_failure),
            menu_draw::small_print_font, 14, {60, 280, 680, 40}, {244, 236, 187, 255});
        failed.horizontal = ui::HorizontalTextAlignment::Center;
        failed.vertical = ui::VerticalTextAlignment::Middle;
        failed.max_lines = 2;
        failed.wrap = ui::TextWrap::Wrap;
        list.push(std::move(failed));
    }
    return list;
}

// Tests the areas in a fixed order: an open drop-down first, since its list lies over other parts,
// then the back button, the scrollbar arrows, the table and last the closed drop-down boxes. The
// layout is made for 800 by 600, so the point must be in those units.
void ScoresRoomImpl::handle_leaderboard_click(ui::Point point) {
    const LeaderboardClassicLayout classic = leaderboard_classic_layout();
    const LeaderboardGridLayout grid =
        leaderboard_grid_layout(leaderboard_menu, leaderboard_context(800, 600, false));
    // The list starts one unit below its box: a box at y 100 with a height of 20 has its list at
    // 121.
    const auto dropdown_list = [](ui::DrawRect box, double height) {
        return ui::DrawRect{box.x, box.y + box.height + 1, box.width, height};
    };
    const LeaderboardDropdown open = leaderboard_menu.open_dropdown();
    if (open != LeaderboardDropdown::none) {
        const bool type = open == LeaderboardDropdown::type;
        const ui::DrawRect box = type ? classic.type_dropdown : classic.scope_dropdown;
        // The heights hold ten types or three scopes at 20 units each. As the test is half-open,
        // the largest offset is 199 or 59, giving index 9 or 2. The index is cast to the
        // enumerator, so the order of the list and of the enumerators must agree.
        const ui::DrawRect items = dropdown_list(box, type ? 200 : 60);
        if (hits(box, point)) {
            leaderboard_menu.toggle_dropdown(open);
            services_.input.play_menu_sound(scroll_sound);
            return;
        }
        if (hits(items, point)) {
            const auto index =
                static_cast<std::uint8_t>((point.y - static_cast<int>(items.y)) / 20);
            if (type ? select_leaderboard_type(LeaderboardType{index})
                     : select_leaderboard_scope(LeaderboardScope{index}))
                dispatch_leaderboard_request();
            services_.input.play_menu_sound(scroll_sound);
            return;
        }
        // A click outside the list closes it and is not used up: the same click can still press
        // the back button, scroll or open the other drop-down.
        leaderboard_menu.close_dropdown();
    }
    if (hits(classic.back_button, point)) {
        if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
        return;
    }
    // Only the 22 units at either end of the bar react, moving by one column. With the bar at x
    // 100 and a width of 300, the right arrow covers 378 up to 400. A click on the track between
    // them goes on to the tests below.
    if (grid.has_horizontal_scrollbar) {
        const ui::DrawRect h = grid.horizontal_scrollbar;
        for (const auto& [arrow, delta] :
             {std::pair{ui::DrawRect{h.x, h.y, 22, h.height}, -1},
              std::pair{ui::DrawRect{h.x + h.width - 22, h.y, 22, h.height}, 1}})
            if (hits(arrow, point)) {
                // The sound tells that the columns moved. At the end of the range the click is
                // still used up, only silently.
                if (leaderboard_menu.scroll_stat_columns(delta, grid.visible_stat_columns))
                    services_.input.play_menu_sound(scroll_sound);
                return;
            }
    }
    if (grid.has_vertical_scrollbar) {
        const ui::DrawRect v = grid.vertical_scrollbar;
        for (const auto& [arrow, delta] :
             {std::pair{ui::DrawRect{v.x, v.y, v.width, 22}, -1},
              std::pair{ui::DrawRect{v.x, v.y + v.height - 22, v.width, 22}, 1}})
            if (hits(arrow, point)) {
                if (leaderboard_menu.scroll_rows(delta, grid.visible_rows))
                    services_.input.play_menu_sound(scroll_sound);
                return;
            }
    }
    // Until the page is ready the table takes no clicks. Once it is, a click inside the table ends
    // here even if it meets no column or row.
    if (leaderboard_menu.state() == LeaderboardLoadState::ready && hits(classic.table, point)) {
        const double dy = point.y - grid.y;
        // The header takes offsets 0 to 24, and the rows begin at 25 with 25 units each.
        // update_leaderboard_hover() uses the same measures, so they must change together.
        if (dy >= 0 && dy <= 24) {
            for (const LeaderboardVisibleColumn& column : grid.columns)
                if (hits(column.rect, point)) {
                    if (leaderboard_menu.sort_by(column.index))
                        services_.input.play_menu_sound(scroll_sound);
                    break;
                }
        } else if (dy > 24 && point.x >= grid.x && point.x < grid.x + grid.width) {
            // An offset of 80 gives 55 / 25, so n is 2; with row 10 at the top that is row 12. An
            // offset between 24 and 25 gives a small negative fraction, which the cast cuts to 0
            // and not to a huge index.
            const auto n = static_cast<std::size_t>((dy - 25) / 25);
            const std::size_t row = leaderboard_menu.first_visible_row() + n;
            // The first test drops clicks below the last row the grid shows, the second those
            // below the end of a short page.
            if (n >= grid.visible_rows || row >= leaderboard_menu.rows().size()) return;
            // A double click on a row opens that player's profile.
            const auto at = services_.clock();
            // The row must be selected, be the one clicked last, and have been clicked within the
            // interval.
            const bool twice = leaderboard_menu.selected_row() == row && leaderboard_row_click &&
                               leaderboard_row_click->first == row &&
                               at - leaderboard_row_click->second <= ui::double_click_interval;
            // Forgetting the click after a double click makes a third quick one count as a first
            // click again, so it does not open the profile a second time.
            leaderboard_row_click = twice ? std::nullopt : std::optional(std::pair(row, at));
            if (twice) {
                const LeaderboardRow& chosen = leaderboard_menu.rows()[row];
                services_.input.play_menu_sound(menu_sound::confirm);
                open_other_player_profile(chosen.account_id, chosen.name);
            } else if (leaderboard_menu.select_row(row)) {
                services_.input.play_menu_sound(scroll_sound);
            }
        }
        return;
    }
    if (hits(classic.type_dropdown, point)) {
        if (leaderboard_menu.toggle_dropdown(LeaderboardDropdown::type))
            services_.input.play_menu_sound(scroll_sound);
    } else if (hits(classic.scope_dropdown, point)) {
        if (leaderboard_menu.toggle_dropdown(LeaderboardDropdown::scope))
            services_.input.play_menu_sound(scroll_sound);
    }
}

// Without a pointer, without a ready page or under an open drop-down no row may stay highlighted,
// so the hover is cleared and not merely left alone.
void ScoresRoomImpl::update_leaderboard_hover(std::optional<ui::Point> subpixels) {
    if (!subpixels || leaderboard_menu.state() != LeaderboardLoadState::ready ||
        leaderboard_menu.open_dropdown() != LeaderboardDropdown::none) {
        leaderboard_menu.hover_row(std::nullopt);
        return;
    }
    const LeaderboardGridLayout grid =
        leaderboard_grid_layout(leaderboard_menu, leaderboard_context(800, 600, false));
    // The pointer comes in eighths of a unit: 1204 is 150.5.
    const double px = subpixels->x / 8, py = subpixels->y / 8;
    const double body = grid.y + 25;
    if (px >= grid.x && px < grid.x + grid.width && py >= body &&
        py < body + 25.0 * static_cast<double>(grid.visible_rows)) {
        // With the pointer 60 units into the rows, 60 / 25 floors to 2, counted from the first
        // visible row.
        const std::size_t index = leaderboard_menu.first_visible_row() +
                                  static_cast<std::size_t>(std::floor((py - body) / 25));
        if (index < leaderboard_menu.rows().size()) {
            leaderboard_menu.hover_row(index);
            return;
        }
    }
    leaderboard_menu.hover_row(std::nullopt);
}

// The sign is turned round: one step up on the wheel, given as 1, moves the first visible row by
// -1.
void ScoresRoomImpl::leaderboard_wheel(std::int32_t steps) {
    const LeaderboardGridLayout grid =
        leaderboard_grid_layout(leaderboard_menu, leaderboard_context(800, 600, false));
    if (leaderboard_menu.scroll_rows(-steps, grid.visible_rows))
        services_.input.play_menu_sound(scroll_sound);
}

// Fills the board with twelve made-up rows and starts no task. The model is invalidated first so
// that show_leaderboard_rows() finds a request to answer.
void ScoresRoomImpl::load_parity_leaderboard_fixture() {
    leaderboard_menu.invalidate();
    std::vector<LeaderboardRow> rows;
    for (std::uint32_t i = 1; i <= 12; ++i) {
        LeaderboardRow row{
            i, i, i == 1 ? services_.config.player_name : "Sample Player " + std::to_string(i), {}};
        // Six values, as on the general board. Row 1 reads 2427, 177, 91, 1.750, 11 and 0. The
        // numbers are unsigned, but even at row 12 the differences stay positive (1624 and 144).
        row.values = {std::to_string(2500 - 73 * i),
                      std::to_string(180 - 3 * i),
                      std::to_string(i + 90),
                      "1.750",
                      std::to_string(i == 12 ? 1 : 12 - i),
                      std::to_string(i / 2)};
        rows.push_back(std::move(row));
    }
    show_leaderboard_rows(std::move(rows));
}

// Changes the model only. Nothing is loaded until dispatch_leaderboard_request() runs, which the
// click handler does when this returns true.
bool ScoresRoomImpl::select_leaderboard_type(LeaderboardType type) {
    return leaderboard_menu.select_type(type);
}

bool ScoresRoomImpl::select_leaderboard_scope(LeaderboardScope scope) {
    return leaderboard_menu.select_scope(scope);
}

// Answers the model's pending request on the spot, so no task is started for it. With no request
// pending the rows are dropped and the result is still true.
bool ScoresRoomImpl::show_leaderboard_rows(std::vector<LeaderboardRow> rows) {
    const std::optional<LeaderboardRequest> request = leaderboard_menu.take_request();
    return !request || leaderboard_menu.complete(*request, std::move(rows));
}

// The values must stand in the order of the view's fields. profile_notice and load_failure are
// neighbours of the same type, so swapping them would still compile.
ScoresRoomView ScoresRoomImpl::view() const {
    return {profile_menu,
            leaderboard_menu,
            profile_task,
            profile_task_request,
            queued_profile_request,
            leaderboard_task,
            queued_leaderboard_request,
            score_account_id,
            profile_notice,
            load_failure,
            score_drag};
}

// Dropping the held flag means that a release arriving after the cancel is not taken for a click
// on the profile.
void ScoresRoomImpl::cancel_pointers() {
    leaderboard_menu.hover_row(std::nullopt);
    profile_pointer_held = false;
}

void ScoresRoomImpl::begin_score_drag(double grip) {
    score_drag = true;
    score_drag_offset = grip;
}

// Returns whether a drag was under way and ends it in the same step, so a second call returns
// false.
bool ScoresRoomImpl::end_score_drag() {
    return std::exchange(score_drag, false);
}

// The offset outlives its drag, so the flag is checked first and an old grip is not handed out.
std::optional<double> ScoresRoomImpl::score_drag_grip() const {
    if (!score_drag) return std::nullopt;
    return score_drag_offset;
}

std::unique_ptr<ScoresRoom> ScoresRoom::make(ScoresServices services,
                                             LeaderboardFetcher leaderboard_fetcher,
                                             ProfileScoreRequest profile_score_request) {
    return std::make_unique<ScoresRoomImpl>(std::move(services), std::move(leaderboard_fetcher),
                                            std::move(profile_score_request));
}

ScoresRoomImpl::ScoresRoomImpl(ScoresServices services, LeaderboardFetcher leaderboard_fetcher,
                               ProfileScoreRequest profile_score_request)
    : services_(services),
      profile_score_request(std::move(profile_score_request)),
      leaderboard_fetcher(std::move(leaderboard_fetcher)) {}
// A future from std::async waits for its task when it is destroyed, so closing the room can take
// as long as a load that is still running.
ScoresRoomImpl::~ScoresRoomImpl() = default;

}  // namespace quarrion::frontend
