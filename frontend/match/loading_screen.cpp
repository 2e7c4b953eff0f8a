/*
 * Keeps the state of one match loading screen and turns it into the snapshot a presentation draws.
 * A join starts with begin(), which resets the model; initial_info() then replaces the map and
 * mode, and phase calls, progress fractions and preload snapshots move it towards ready, failed or
 * timed out. Progress feeds a high-water mark, and a rise in it restarts the stall countdown that
 * tick() runs down. Score clicks and scrolls use the same row list that snapshot() hands out, so
 * hit testing agrees with the drawing.
 */
#include "frontend/match/loading_screen.h"

#include <algorithm>
#include <cmath>

#include "core/utf8.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/create_match/create_match_rules.h"
#include "frontend/match/overlay_text.h"

namespace quarrion::frontend {
namespace {

// NaN and both infinities become 0, so a broken fraction counts as no progress rather than as
// finished.
double clamp01(double value) {
    if (!std::isfinite(value) || value < 0.0) return 0.0;
    return std::min(value, 1.0);
}

// Partial counts as done, so such a batch still leads to the ready phase.
bool preload_done(assets::PreloadBatchState state) {
    return state == assets::PreloadBatchState::Complete ||
           state == assets::PreloadBatchState::Partial;
}

bool preload_failed(assets::PreloadBatchState state) {
    return state == assets::PreloadBatchState::Failed ||
           state == assets::PreloadBatchState::Cancelled;
}

// The track spans y 179 to 395. handle_score_click() tests the same bounds as literals, so change
// both together.
constexpr double thumb_track_top = 179.0;
constexpr double thumb_track_height = 216.0;
constexpr double thumb_min_height = 32.0;

// Taking the maximum first keeps the unsigned subtraction from wrapping: 6 rows give 0, 14 rows
// give 4.
std::size_t max_score_scroll(std::size_t rows) {
    return std::max(rows, loading_visible_score_rows) - loading_visible_score_rows;
}

}  // namespace

// Download, map sync and initialising weigh a third each: 1.0, 0.5 and 0.3 give 0.6.
double MatchLoadingModel::partial_progress() const {
    return clamp01((download_progress + sync_progress + initialising_progress()) / 3.0);
}

// Takes the further of world build and asset preload, not their sum: 0.4 and 0.7 count as 0.7.
double MatchLoadingModel::initialising_progress() const {
    return std::max(build_progress, clamp01(preload.progress));
}

// A repeated or lower value leaves the countdown running, so resending the same fraction does not
// hold off the timeout. The 1e-9 margin keeps rounding noise from counting as progress.
void MatchLoadingModel::observe_progress() {
    const double p = phase == MatchLoadingPhase::ready ? 1.0 : partial_progress();
    if (p > best_progress + 1e-9) {
        best_progress = p;
        stall_seconds_left = loading_stall_seconds;
    }
}

// Also leaves the failed and timed out phases, which tick() and set_preload_snapshot() do not. The
// mode title key stays empty until initial_info() resolves it.
void MatchLoadingModel::begin(std::string map, std::string mode_name, bool classic_rules,
                              std::string skin) {
    phase = MatchLoadingPhase::connecting;
    map_preview_texture.clear();
    map_name = std::move(map);
    mode = std::move(mode_name);
    classic = classic_rules;
    ui_skin = std::move(skin);
    status = "CONNECTING_TO_SERVER";
    tabs.assign(1, MatchLoadingTab::map);
    tab_elapsed = download_progress = sync_progress = build_progress = best_progress = 0.0;
    selected_tab = 0;
    tab_chosen = false;
    preload = {};
    waiting_for_player = false;
    expanded_score_groups = {true, true};
    score_scroll = 0;
    team_kill_scoring = false;
    stall_seconds_left = loading_stall_seconds;
    custom_rules.clear();
    captions = mode_captions(mode);
    mode_title_key.clear();
    if (!mode.empty()) rebuild_tabs(canonical_mode(mode) == "ugc");
}

// Keeps the progress made so far and a tab the player chose. Custom rules are dropped because
// their filtering depends on the mode and map, so set_custom_game_rules() has to come after this
// call.
void MatchLoadingModel::initial_info(std::string map, std::string mode_name, bool classic_rules,
                                     std::string skin, bool hide_scores, bool team_kills_score) {
    map_name = std::move(map);
    mode = std::move(mode_name);
    classic = classic_rules;
    ui_skin = std::move(skin);
    team_kill_scoring = team_kills_score;
    custom_rules.clear();
    captions = mode_captions(mode);
    const ServerModePresentation presentation = resolve_server_mode(mode, classic);
    // The plain CTF title together with the classic flag gets a title of its own; other modes keep
    // the resolved key.
    mode_title_key = presentation.classic && presentation.title_key == "CTF_TITLE"
                         ? std::string("CLASSIC_CTF_TITLE")
                         : presentation.title_key;
    phase = MatchLoadingPhase::checking_map;
    expanded_score_groups = {true, true};
    score_scroll = 0;
    status = "CHECKING_MAP";
    rebuild_tabs(hide_scores);
    observe_progress();
}

void MatchLoadingModel::set_status(std::string text) {
    status = std::move(text);
}

void MatchLoadingModel::fail(std::string text) {
    phase = MatchLoadingPhase::failed;
    status = std::move(text);
}

void MatchLoadingModel::receiving_packs() {
    phase = MatchLoadingPhase::receiving_packs;
    status = "RECEIVING_SERVER_PACKS";
}

void MatchLoadingModel::checking_map() {
    phase = MatchLoadingPhase::checking_map;
    status = "CHECKING_MAP";
}

void MatchLoadingModel::loading_map() {
    phase = MatchLoadingPhase::checking_map;
    status = "LOADING_MAP";
}

void MatchLoadingModel::receiving_map() {
    phase = MatchLoadingPhase::receiving_map;
    status = "RECEIVING_MAP";
}

// A started sync means the download is over, so its third is filled even if the last
// map_progress() report fell short. The sync share keeps its value and grows through
// map_sync_progress().
void MatchLoadingModel::map_sync_started() {
    phase = MatchLoadingPhase::syncing_map;
    status = "SYNCING_MAP";
    download_progress = 1.0;
    observe_progress();
}

void MatchLoadingModel::syncing_map() {
    phase = MatchLoadingPhase::syncing_map;
    status = "SYNCING_MAP";
    download_progress = sync_progress = 1.0;
    observe_progress();
}

void MatchLoadingModel::map_sync_finished() {
    phase = MatchLoadingPhase::initialising;
    status = "INITIALISING_MAP";
    download_progress = sync_progress = 1.0;
    observe_progress();
}

void MatchLoadingModel::begin_asset_preload() {
    map_sync_finished();
}

// The maximum keeps the bar from moving back when a report is late or out of order.
void MatchLoadingModel::map_progress(double fraction) {
    download_progress = std::max(download_progress, clamp01(fraction));
    observe_progress();
}

void MatchLoadingModel::map_sync_progress(double fraction) {
    sync_progress = std::max(sync_progress, clamp01(fraction));
    observe_progress();
}

void MatchLoadingModel::world_build_progress(double fraction) {
    build_progress = std::max(build_progress, clamp01(fraction));
    observe_progress();
}

void MatchLoadingModel::set_preload_snapshot(assets::PreloadSnapshot snapshot) {
    preload = snapshot;
    // A join that already failed or timed out stays so: a late snapshot must
    // not offer START for it. Only begin() and the phase calls leave these.
    const bool settled =
        phase == MatchLoadingPhase::failed || phase == MatchLoadingPhase::timed_out;
    if (!settled) {
        if (preload_failed(snapshot.state)) {
            phase = MatchLoadingPhase::failed;
            status = "ASSET_PRELOAD_FAILED";
        } else if (preload_done(snapshot.state)) {
            phase = MatchLoadingPhase::ready;
            status = "MAP_READY";
            // Fills the network share too, for a match that reported no download or sync.
            download_progress = sync_progress = 1.0;
        } else {
            phase = MatchLoadingPhase::initialising;
            status = "INITIALISING_MAP";
        }
    }
    // Has to follow the phase change, because observe_progress() takes ready as 1.0 whatever the
    // parts add up to.
    observe_progress();
}

// tick() does not count down while the player is awaited, and the end of the wait grants a full 30
// seconds. Only the change from true to false does this, so repeated false calls do not extend the
// deadline.
void MatchLoadingModel::set_waiting_for_player(bool waiting) {
    if (waiting_for_player && !waiting) stall_seconds_left = loading_stall_seconds;
    waiting_for_player = waiting;
}

// An index out of range changes nothing. A valid one stops the automatic rotation until the next
// begin().
bool MatchLoadingModel::select_tab(std::uint64_t index) {
    if (index >= tabs.size()) return false;
    selected_tab = index;
    tab_chosen = true;
    score_scroll = 0;
    return true;
}

void MatchLoadingModel::tick(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    if (phase == MatchLoadingPhase::timed_out || phase == MatchLoadingPhase::failed) return;
    // A ready match has no deadline, but its tabs go on rotating below.
    if (phase != MatchLoadingPhase::ready && !waiting_for_player) {
        // Catches a rise that no setter observed, since the progress fields are public; such a
        // tick restarts the countdown instead of shortening it.
        const double p = partial_progress();
        if (p > best_progress + 1e-9) {
            best_progress = p;
            stall_seconds_left = loading_stall_seconds;
        } else {
            stall_seconds_left -= seconds;
            if (stall_seconds_left <= 0.0) {
                phase = MatchLoadingPhase::timed_out;
                stall_seconds_left = 0.0;
                status = "ERROR_TIMEOUT";
                return;
            }
        }
    }
    if (tab_chosen || tabs.size() <= 1) return;
    tab_elapsed += seconds;
    // A loop, so that a long frame advances the right number of tabs: 7.0 seconds on the clock
    // moves two tabs on and keeps 1.0.
    while (tab_elapsed >= loading_tab_seconds) {
        tab_elapsed -= loading_tab_seconds;
        selected_tab = (selected_tab + 1) % tabs.size();
    }
}

void MatchLoadingModel::rebuild_tabs(bool hide_scores) {
    tabs.assign(1, MatchLoadingTab::map);
    if (!map_name.empty() && map_name != "Training") {
        tabs.push_back(MatchLoadingTab::mode);
        if (!hide_scores && canonical_mode(mode) != "ugc") tabs.push_back(MatchLoadingTab::scores);
    }
    // A selection past the shorter strip moves to its last tab: 2 becomes 1 when the scores tab
    // goes. The map tab is always there, so the subtraction cannot wrap.
    selected_tab = std::min<std::uint64_t>(selected_tab, tabs.size() - 1);
}

// Works slot by slot, and an empty text keeps the caption already there. OC_INFOGRAPHIC_1 becomes
// OCC_INFOGRAPHIC_1; no rewritten prefix matches a later entry, so a text is rewritten at most
// once.
void MatchLoadingModel::set_infographic_captions(std::array<std::string, 3> texts) {
    static constexpr std::pair<std::string_view, std::string_view> rewrites[] = {
        {"OC_INFOGRAPHIC_", "OCC_INFOGRAPHIC_"},
        {"CCTF_INFOGRAPHIC_", "CTF_INFOGRAPHIC_"},
        {"NOR_INFOGRAPHIC_", "TDM_INFOGRAPHIC_"}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string& text = texts[i];
        for (const auto& [from, to] : rewrites)
            if (text.starts_with(from)) text = std::string(to) + text.substr(from.size());
        if (text.empty()) continue;
        captions[i] = core::utf8_code_point_prefix(text, max_loading_caption_code_points);
    }
}

// Builds headings, each followed by its rules in the order given. The old panel is cleared before
// the early return, so an empty list or an excluded mode leaves no rows behind.
void MatchLoadingModel::set_custom_game_rules(
    std::vector<std::pair<std::string, std::string>> rules) {
    custom_rules.clear();
    const std::string canonical = canonical_mode(mode);
    if (rules.empty() || canonical == "tut" || canonical == "ugc" || map_name == "Training") return;
    struct Group {
        std::string label;
        bool uppercase = false;
        std::vector<LoadingCustomRuleRow> rows;
    };
    std::vector<Group> groups;
    const auto definitions = retail_create_match_rules();
    const std::size_t count = std::min(rules.size(), max_loading_custom_rules);
    for (std::size_t i = 0; i < count; ++i) {
        std::string key(cut_utf8_bytes(rules[i].first, max_loading_custom_rule_bytes));
        const std::string_view value =
            cut_utf8_bytes(rules[i].second, max_loading_custom_rule_bytes);
        // A key that the rule table does not list stays under this category.
        std::string_view category = "GENERAL";
        for (const CreateMatchRuleDefinition& definition : definitions) {
            if (definition.key == key) {
                category = definition.category;
                break;
            }
        }
        const ServerModePresentation presentation = resolve_server_mode(category, false);
        // The resolver answers team deathmatch for a name it does not know, so only getting the
        // category itself back proves it is a mode. GENERAL comes back as "tdm" and stays an
        // uppercase category heading.
        const bool is_mode = presentation.mode == category;
        std::string label = is_mode ? presentation.title_key : std::string(category);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.label == label; });
        if (group == groups.end()) {
            groups.push_back({std::move(label), !is_mode, {}});
            // push_back may have reallocated the vector, which invalidates the iterator from the
            // search.
            group = groups.end() - 1;
        }
        group->rows.push_back(
            {std::move(key), std::string(literal_prefix) + std::string(value), false, false});
    }
    // Labels are unique among the groups, so the unstable sort has no ties to reorder. It compares
    // keys, not their translations.
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.label < b.label; });
    for (Group& group : groups) {
        custom_rules.push_back({group.label, {}, true, group.uppercase});
        for (LoadingCustomRuleRow& row : group.rows)
            custom_rules.push_back(std::move(row));
    }
}

bool MatchLoadingModel::scores_tab_selected() const {
    return selected_tab < tabs.size() && tabs[selected_tab] == MatchLoadingTab::scores;
}

MatchLoadingSnapshot MatchLoadingModel::snapshot() const {
    MatchLoadingSnapshot s;
    s.phase = phase;
    s.map_name = map_name;
    s.mode = mode;
    s.status = status;
    s.tabs = tabs;
    s.selected_tab = selected_tab;
    s.textures = select_loading_textures(map_name, mode, classic, ui_skin);
    // Divided by 3 because this is the network's share of the whole bar, at most 2/3. Download
    // 1.0, sync 0.5 and world 0.3 give 0.5 here and 0.6 in total.
    s.network_progress = clamp01((download_progress + sync_progress) / 3.0);
    if (phase == MatchLoadingPhase::ready) {
        s.world_progress = 1.0;
        s.progress = 1.0;
    } else {
        s.world_progress = initialising_progress();
        s.progress = clamp01((download_progress + sync_progress + s.world_progress) / 3.0);
    }
    s.stall_seconds_left = stall_seconds_left;
    s.ready = phase == MatchLoadingPhase::ready;
    s.captions = captions;
    s.score_rows = score_rows(mode, expanded_score_groups, team_kill_scoring);
    s.score_scroll = score_scroll;
    s.map_preview = map_preview_texture.empty() ? resolve_server_map_preview_asset(map_name)
                                                : map_preview_texture;
    if (map_name == "Hiesville")
        s.map_tagline = "Hiesville_TagLine";
    else if (map_name == "Trenches")
        s.map_tagline = "Trenches_TagLine";
    s.custom_rules = custom_rules;
    s.mode_title_key = mode_title_key;
    return s;
}

MatchLoadingSnapshot sample_match_loading_snapshot() {
    MatchLoadingModel sample;
    sample.begin("Atlantis", "CTF", false, "classic");
    sample.initial_info("Atlantis", "CTF", false, "classic", false, false);
    return sample.snapshot();
}

// Returns whether the offset moved. Signed arithmetic lets a step above the top go negative and
// clamp to 0; with 14 rows, offset 2 plus 10 stops at 4.
bool MatchLoadingModel::scroll_scores(int rows) {
    if (!scores_tab_selected()) return false;
    const std::size_t limit =
        max_score_scroll(score_rows(mode, expanded_score_groups, team_kill_scoring).size());
    // Set even when the list is already at its end, so the tab does not rotate away from a player
    // who is scrolling.
    tab_chosen = true;
    const std::int64_t wanted = static_cast<std::int64_t>(score_scroll) + rows;
    const std::uint64_t next = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, wanted)), limit);
    const bool changed = next != score_scroll;
    score_scroll = next;
    return changed;
}

// Rounds to whole rows: with 14 rows the limit is 4, and a fraction of 0.6 gives 2.4, so offset 2.
bool MatchLoadingModel::set_score_scroll(double fraction) {
    if (!scores_tab_selected() || !std::isfinite(fraction)) return false;
    const std::size_t limit =
        max_score_scroll(score_rows(mode, expanded_score_groups, team_kill_scoring).size());
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto next = static_cast<std::uint64_t>(std::round(static_cast<double>(limit) * f));
    tab_chosen = true;
    const bool changed = next != score_scroll;
    score_scroll = next;
    return changed;
}

// Returns true when the click was used, even if nothing moved. From x 695 to 717 lie the up
// button, the track and the down button; left of them are ten rows of 26 units.
bool MatchLoadingModel::handle_score_click(double x, double y) {
    if (!scores_tab_selected()) return false;
    if (x >= 695.0) {
        if (x >= 717.0 || y < 157.0) return false;
        if (y < 179.0) {
            scroll_scores(-1);
            return true;
        }
        if (y < 395.0) {
            // A click above or below the thumb pages by ten rows; one on the thumb is consumed
            // without scrolling.
            const ui::DrawRect thumb = loading_layout::score_thumb(snapshot());
            if (y < thumb.y)
                scroll_scores(-static_cast<int>(loading_visible_score_rows));
            else if (y >= thumb.y + thumb.height)
                scroll_scores(static_cast<int>(loading_visible_score_rows));
            return true;
        }
        if (y < 417.0) {
            scroll_scores(1);
            return true;
        }
        return false;
    }
    if (x < 83.0 || x >= 683.0 || y < 157.0 || y >= 417.0) return false;
    const auto rows = score_rows(mode, expanded_score_groups, team_kill_scoring);
    // A click at y 200 falls on visible row 1, which is list row 4 at offset 3.
    const std::uint64_t index =
        static_cast<std::uint64_t>(std::floor((y - 157.0) / 26.0)) + score_scroll;
    if (index >= rows.size() || !rows[index].section) return false;
    const std::size_t section = *rows[index].section;
    expanded_score_groups[section] = !expanded_score_groups[section];
    tab_chosen = true;
    // Collapsing a section shortens the list, and a step of zero clamps the offset to the new
    // limit.
    scroll_scores(0);
    return true;
}

namespace loading_layout {

// The height is the visible share of the track: 20 rows give 108 units, and offset 5 of 10 puts
// the top at 233. One to ten rows fill the track; an empty list gets the minimum thumb at the top.
ui::DrawRect score_thumb(const MatchLoadingSnapshot& snapshot) {
    const std::size_t n = snapshot.score_rows.size();
    double height = thumb_min_height;
    double top = thumb_track_top;
    if (n > loading_visible_score_rows) {
        height = thumb_track_height * static_cast<double>(loading_visible_score_rows) /
                 static_cast<double>(n);
        // Applies from 68 rows on. The travel is computed afterwards, so the thumb still ends
        // exactly at the bottom of the track.
        if (height <= thumb_min_height) height = thumb_min_height;
        const double travel = thumb_track_height - height;
        const std::size_t limit = n - loading_visible_score_rows;
        top += travel * static_cast<double>(std::min(snapshot.score_scroll, limit)) /
               static_cast<double>(limit);
    } else if (n >= 1) {
        height = thumb_track_height;
    }
    return {695.0, top, 22.0, height};
}

}  // namespace loading_layout
}  // namespace quarrion::frontend
