/*
 * Covers the state behind the loading screens: resolving mode and map names to titles and
 * pictures, and the MatchLoadingModel that follows a join from begin() to ready, failed or timed
 * out. Progress reports, preload snapshots and tick() feed the model, and snapshot() is what a
 * screen would draw. tick() advances both the stall countdown and the rotation of the tabs.
 * Further tests cover the bounds on rules sent by a server, and the scrolling and folding of the
 * score list.
 */
#include "frontend/match/loading_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrion::frontend {
namespace {

// Sets only the two fields that the model's tests vary; the others keep their defaults.
assets::PreloadSnapshot preload(assets::PreloadBatchState state, double progress) {
    assets::PreloadSnapshot snapshot;
    snapshot.state = state;
    snapshot.progress = progress;
    return snapshot;
}

// Returns a model that has just joined and is in checking_map, with a full stall countdown of 30
// seconds. begin() must come before initial_info(), as in a real join.
MatchLoadingModel joined(std::string map = "Atlantis", std::string mode = "ctf") {
    MatchLoadingModel model;
    model.begin(map, mode, false, "default");
    model.initial_info(map, mode, false, "default", false, false);
    return model;
}

TEST(ServerModes, NamesResolveToOneMode) {
    // classic is the flag passed in and classic_out the one that comes back; they differ when a
    // mode is classic by itself or when the flag does not apply to it.
    struct Case {
        std::string_view name;
        bool classic;
        std::string_view mode;
        std::string_view title;
        bool classic_out;
    };
    // Letter case, '-' and '_' do not matter, and a title key works as a name too. An empty name
    // and "!!" become tdm, while a single unknown word such as "ARENA" is kept as its own mode and
    // title. "oc" and "occ" stay separate modes but share a title. The classic flag survives for
    // ctf and is dropped for tdm, and cctf sets it unasked.
    const Case cases[] = {
        {"", false, "tdm", "TDM_TITLE", false},
        {"!!", false, "tdm", "TDM_TITLE", false},
        {"capture the flag", true, "tdm", "TDM_TITLE", false},
        {"ZOMBIE", false, "zom", "ZOMBIE_MODE_TITLE", false},
        {"Territory-Control", false, "tc", "TC_TITLE", false},
        {"territory_control", false, "tc", "TC_TITLE", false},
        {"TuToRiAl", false, "tut", "TUTORIAL_MODE_TITLE", false},
        {"ARENA", false, "arena", "ARENA", false},
        {"OCCUPATION_MODE_TITLE", false, "oc", "OCCUPATION_MODE_TITLE", false},
        {"occ", false, "occ", "OCCUPATION_MODE_TITLE", false},
        {"CTF_TITLE", true, "ctf", "CTF_TITLE", true},
        {"cctf", false, "cctf", "CLASSIC_CTF_TITLE", true},
        {"MAP_CREATOR", false, "ugc", "MAP_CREATOR", false},
    };
    for (const Case& c : cases) {
        const ServerModePresentation p = resolve_server_mode(c.name, c.classic);
        EXPECT_EQ(p.mode, c.mode) << c.name;
        EXPECT_EQ(p.title_key, c.title) << c.name;
        EXPECT_EQ(p.classic, c.classic_out) << c.name;
    }
    // Number 8 follows the flag, 11 is classic without it, and 200 lies outside the table, so it
    // becomes tdm and loses the flag.
    EXPECT_EQ(resolve_protocol168_mode(8, true).mode, "cctf");
    EXPECT_EQ(resolve_protocol168_mode(8, false).mode, "ctf");
    EXPECT_TRUE(resolve_protocol168_mode(11, false).classic);
    const ServerModePresentation beyond = resolve_protocol168_mode(200, true);
    EXPECT_EQ(beyond.mode, "tdm");
    EXPECT_FALSE(beyond.classic);
    // Classic capture the flag shows the captions of the ordinary one, and the tutorial borrows
    // those of tdm.
    EXPECT_EQ(mode_captions("CLASSIC_CTF_TITLE")[0], "CTF_INFOGRAPHIC_TEXT1");
    EXPECT_EQ(mode_captions("tut")[2], "TDM_INFOGRAPHIC_TEXT3");
}

TEST(ServerModes, MapAndModePictures) {
    struct Case {
        std::string_view map, mode, skin;
        bool classic;
        std::string_view image, infographic;
    };
    // A map name is reduced before it is matched: "maps\\CITY_OF_CHICAGO.vxl" loses its folder,
    // extension, case and underscores and becomes cityofchicago. Empty and unknown names get the
    // default picture. The classic infographic is chosen either by the flag with ctf or by the
    // mode cctf.
    const Case cases[] = {
        {"Mount Rushmoore", "tdm", "", false, "loading_mapimage_mayanjungle", "infographic_tdm"},
        {"", "tdm", "", false, "loading_mapimage_default", "infographic_tdm"},
        {"Nowhere", "tdm", "", false, "loading_mapimage_default", "infographic_tdm"},
        {"Training", "tut", "", false, "loading_mapimage_tut", "infographic_tut"},
        {"maps\\CITY_OF_CHICAGO.vxl", "vip", "corvella", false, "loading_mapimage_cityofchicago",
         "infographic_corvella_vip"},
        {"Classic", "vip", "CORVELLA", false, "loading_mapimage_classic", "infographic_vip"},
        {"Atlantis", "ctf", "", false, "loading_mapimage_atlantis", "infographic_ctf"},
        {"Atlantis", "ctf", "", true, "loading_mapimage_atlantis", "infographic_classic_ctf"},
        {"Atlantis", "cctf", "", false, "loading_mapimage_atlantis", "infographic_classic_ctf"},
    };
    for (const Case& c : cases) {
        // The table holds only the short picture names; the folder and the extension are added in
        // the comparisons below.
        const LoadingTextureSet set = select_loading_textures(c.map, c.mode, c.classic, c.skin);
        EXPECT_EQ(set.map_image, "png/ui/game_loading/map_images/" + std::string(c.image) + ".png")
            << c.map;
        EXPECT_EQ(set.infographic,
                  "png/ui/game_loading/mode_infographics/" + std::string(c.infographic) + ".png")
            << c.map;
    }
    EXPECT_EQ(resolve_server_map_preview_asset("hiesville"),
              "png/ui/game_loading/map_previews/hiesville.png");
    // A preview has no default picture: unknown and empty names give an empty asset, where
    // select_loading_textures() falls back to loading_mapimage_default.
    EXPECT_EQ(resolve_server_map_preview_asset("Nowhere"), "");
    EXPECT_EQ(resolve_server_map_preview_asset(""), "");
}

// The preview's file name keeps the capital of Atlantis while the large map image is in lower
// case, so the two paths cannot be derived from each other by swapping folders.
TEST(MatchLoadingModel, ThePreloadsSampleIsAClassicSkinnedCaptureTheFlagOnAtlantis) {
    const MatchLoadingSnapshot sample = sample_match_loading_snapshot();
    EXPECT_EQ(sample.map_name, "Atlantis");
    EXPECT_EQ(sample.mode, "CTF");
    EXPECT_EQ(sample.phase, MatchLoadingPhase::checking_map);
    EXPECT_EQ(sample.tabs,
              (std::vector<MatchLoadingTab>{MatchLoadingTab::map, MatchLoadingTab::mode,
                                            MatchLoadingTab::scores}));
    EXPECT_EQ(sample.selected_tab, 0U) << "the map tab, drawn with the map's preview";
    EXPECT_EQ(sample.map_preview, "png/ui/game_loading/map_previews/Atlantis.png");
    EXPECT_EQ(sample.textures.map_image,
              "png/ui/game_loading/map_images/loading_mapimage_atlantis.png");
    EXPECT_EQ(sample.mode_title_key, "CTF_TITLE");
    EXPECT_FALSE(sample.ready);
}

TEST(BootLoading, ProgressBecomesBullets) {
    // Steps are 36 times the progress, rounded down: 0.999 gives 35.96 and so 35, and the last
    // bullet waits for exactly 1.0. Values outside 0 to 1 are clamped, and one that is not a
    // number counts as 0.
    const std::pair<double, std::size_t> cases[] = {{0.5, 18},         {0.999, 35}, {1.0, 36},
                                                    {std::nan(""), 0}, {-1.0, 0},   {2.0, 36}};
    for (const auto& [progress, steps] : cases) {
        const BootLoadingSnapshot s =
            boot_loading_snapshot(preload(assets::PreloadBatchState::Running, progress));
        EXPECT_EQ(s.steps, steps) << progress;
        // These two comparisons are false for a value that is not a number, so together they also
        // prove that the NaN case was replaced.
        EXPECT_GE(s.progress, 0.0);
        EXPECT_LE(s.progress, 1.0);
        EXPECT_EQ(s.batch_state, 1);
    }
}

TEST(MatchLoadingModel, ProgressIsTheMeanOfThreeThirdsAndNeverFalls) {
    MatchLoadingModel model = joined();
    // Of the three reports only the first counts: a lower value and one that is not a number leave
    // download_progress at 0.9.
    model.map_progress(0.9);
    model.map_progress(0.8);
    model.map_progress(std::nan(""));
    EXPECT_DOUBLE_EQ(model.download_progress, 0.9);
    model.syncing_map();
    model.world_build_progress(0.25);
    model.set_preload_snapshot(preload(assets::PreloadBatchState::Running, 0.5));
    // After syncing_map() and a world build report of 0.25, two thirds count as full and the
    // preload as half: 2.5 / 3, about 0.83.
    EXPECT_DOUBLE_EQ(model.snapshot().progress, (1.0 + 1.0 + 0.5) / 3.0);
    // The preload's 1.7 is clamped to 1.0; otherwise the mean would exceed 1.
    model.set_preload_snapshot(preload(assets::PreloadBatchState::Running, 1.7));
    EXPECT_DOUBLE_EQ(model.snapshot().progress, 1.0);
}

TEST(MatchLoadingModel, StallWatchdogTimesOutAndPausesForThePlayer) {
    MatchLoadingModel model = joined();
    // 29 seconds leave one on the countdown. The report that follows raises the mean by only 1e-9
    // / 3, too little to restart it, so the next second brings the total to 30 and the join times
    // out.
    model.tick(29.0);
    model.map_progress(1e-9);  // no rise beyond 1e-9 / 3
    model.tick(1.0);
    EXPECT_EQ(model.phase, MatchLoadingPhase::timed_out);
    EXPECT_EQ(model.status, "ERROR_TIMEOUT");

    MatchLoadingModel paused = joined();
    // While the player is being waited for, 120 seconds pass without using up the countdown, and
    // it stands at a full 30 afterwards.
    paused.set_waiting_for_player(true);
    paused.tick(100.0);
    EXPECT_EQ(paused.phase, MatchLoadingPhase::checking_map);
    paused.tick(20.0);
    paused.set_waiting_for_player(false);
    EXPECT_DOUBLE_EQ(paused.stall_seconds_left, 30.0);

    MatchLoadingModel ready = joined();
    // A complete preload makes this model ready, and a ready model no longer times out, however
    // long it is ticked.
    ready.set_preload_snapshot(preload(assets::PreloadBatchState::Complete, 1.0));
    ready.tick(1000.0);
    EXPECT_EQ(ready.phase, MatchLoadingPhase::ready);
}

TEST(MatchLoadingModel, TabsRotateUntilChosen) {
    MatchLoadingModel model = joined();
    ASSERT_EQ(model.tabs.size(), 3u);
    model.map_progress(0.5);
    // Each tab stays for 3 seconds: 7.5 seconds are two changes, from tab 0 to tab 2, with 1.5
    // seconds carried over in tab_elapsed.
    model.tick(7.5);
    EXPECT_EQ(model.selected_tab, 2u);
    EXPECT_DOUBLE_EQ(model.tab_elapsed, 1.5);
    // Index 3 is past the last of the three tabs, so the call is refused.
    EXPECT_FALSE(model.select_tab(3));
    EXPECT_TRUE(model.select_tab(1));
    model.map_progress(0.9);
    model.tick(9.0);
    EXPECT_EQ(model.selected_tab, 1u);

    struct Case {
        std::string map, mode;
        bool hide;
        std::size_t tabs;
    };
    // Training and a missing map name leave a single tab, the map creator mode has two, and the
    // hide argument takes one of the usual three away.
    const Case cases[] = {{"Training", "ctf", false, 1},
                          {"", "ctf", false, 1},
                          {"Atlantis", "ugc", false, 2},
                          {"Atlantis", "ctf", false, 3},
                          {"Atlantis", "ctf", true, 2}};
    for (const Case& c : cases) {
        MatchLoadingModel m;
        m.map_name = c.map;
        m.mode = c.mode;
        // The last tab is selected beforehand, so a rebuild that shortens the list must also pull
        // the selection back into range; the screen throws on an index past the end.
        m.selected_tab = 2;
        m.rebuild_tabs(c.hide);
        EXPECT_EQ(m.tabs.size(), c.tabs) << c.map << c.mode;
        EXPECT_LT(m.selected_tab, m.tabs.size());
    }
}

// Preloading goes on independently of the join, so its snapshot can arrive after the join has
// ended. It must neither revive the join nor replace the reason shown to the player.
TEST(MatchLoadingModel, LatePreloadSnapshotLeavesAFailedOrTimedOutJoinAlone) {
    for (const auto state :
         {assets::PreloadBatchState::Complete, assets::PreloadBatchState::Running}) {
        MatchLoadingModel failed = joined();
        failed.fail("SERVER_CONNECTION_FAILED");
        failed.set_preload_snapshot(preload(state, 1.0));
        EXPECT_EQ(failed.phase, MatchLoadingPhase::failed);
        EXPECT_EQ(failed.status, "SERVER_CONNECTION_FAILED");
        EXPECT_FALSE(failed.snapshot().ready);
        // The snapshot itself is still stored; only phase, status and readiness are left alone.
        EXPECT_DOUBLE_EQ(failed.preload.progress, 1.0);

        MatchLoadingModel timed_out = joined();
        timed_out.tick(30.0);
        ASSERT_EQ(timed_out.phase, MatchLoadingPhase::timed_out);
        timed_out.set_preload_snapshot(preload(state, 1.0));
        EXPECT_EQ(timed_out.phase, MatchLoadingPhase::timed_out);
        EXPECT_EQ(timed_out.status, "ERROR_TIMEOUT");
    }
    // By contrast, a finished map sync does lead out of the failed phase.
    MatchLoadingModel again = joined();
    again.fail("LOAD_FAILED");
    again.map_sync_finished();
    EXPECT_EQ(again.phase, MatchLoadingPhase::initialising);
}

// Each slot shows one rule: the prefix OC_ becomes OCC_, an empty caption keeps the one the mode
// already had, and 300 characters are cut to 256.
TEST(MatchLoadingModel, CaptionsAreRewrittenCutAndKept) {
    MatchLoadingModel model = joined("Atlantis", "oc");
    model.set_infographic_captions({"OC_INFOGRAPHIC_X", "", std::string(300, 'a')});
    EXPECT_EQ(model.captions[0], "OCC_INFOGRAPHIC_X");
    EXPECT_EQ(model.captions[1], "OCC_INFOGRAPHIC_TEXT2");
    EXPECT_EQ(model.captions[2].size(), 256u);
    // Here initial_info() is called without begin(), and the classic flag alone selects the
    // classic title.
    MatchLoadingModel classic;
    classic.initial_info("Atlantis", "ctf", true, "", false, false);
    EXPECT_EQ(classic.mode_title_key, "CLASSIC_CTF_TITLE");
}

// The rules arrive mixed and come out under headings, the mode's own group first, then GENERAL and
// WEAPONS. A rule that is not recognised goes under GENERAL. Values get the LITERAL prefix even
// when empty, so that a value such as "ON" is shown as sent and not looked up as a key.
TEST(MatchLoadingModel, CustomRulesAreGroupedAndSorted) {
    MatchLoadingModel model = joined();
    model.set_custom_game_rules({{"RULE_ENABLE_WEAPON_RPG", "OFF"},
                                 {"RULE_ENABLE_BLOCKS", "ON"},
                                 {"RULE_CTF_SCORE_TARGET", "5"},
                                 {"RULE_UNKNOWN", ""}});
    const std::vector<LoadingCustomRuleRow> expected{
        {"CTF_TITLE", "", true, false},
        {"RULE_CTF_SCORE_TARGET", "LITERAL|5", false, false},
        {"GENERAL", "", true, true},
        {"RULE_ENABLE_BLOCKS", "LITERAL|ON", false, false},
        {"RULE_UNKNOWN", "LITERAL|", false, false},
        {"WEAPONS", "", true, true},
        {"RULE_ENABLE_WEAPON_RPG", "LITERAL|OFF", false, false},
    };
    EXPECT_EQ(model.custom_rules, expected);
    // The tutorial, whether known by map or by mode, and the map creator show no custom rules, so
    // the list stays empty even when a rule arrives.
    for (const auto& [map, mode] :
         {std::pair{"Training", "ctf"}, {"Atlantis", "tutorial"}, {"Atlantis", "MAP_CREATOR"}}) {
        MatchLoadingModel none = joined(map, mode);
        none.set_custom_game_rules({{"RULE_ENABLE_BLOCKS", "ON"}});
        EXPECT_TRUE(none.custom_rules.empty()) << map << mode;
    }
}

// The server's rules are limited in three ways: number of rows, length of a key and length of a
// value.
TEST(MatchLoadingModel, HostileLobbyRulesAreBounded) {
    MatchLoadingModel model = joined();
    std::vector<std::pair<std::string, std::string>> rules;
    // A key of 127 ASCII bytes and a two-byte character straddling the limit.
    const std::string long_key = std::string(127, 'K').append("\xC3\xA9").append(500, 'K');
    // All thousand rules share one key, so the count below also shows that equal keys are kept as
    // separate rows.
    for (int i = 0; i < 1000; ++i)
        rules.emplace_back(long_key, std::string(10000, 'v'));
    model.set_custom_game_rules(std::move(rules));
    // One heading and 128 rules remain. The key is cut at 128 bytes, but that would split the
    // two-byte character at bytes 127 and 128, so the cut moves back to 127. For the value, the
    // 128 bytes are counted without the prefix.
    ASSERT_EQ(model.custom_rules.size(), 1u + 128u);
    EXPECT_EQ(model.custom_rules[1].text, std::string(127, 'K'));
    EXPECT_EQ(model.custom_rules[1].value, std::string("LITERAL|").append(128, 'v'));
}

TEST(MatchLoadingScores, RowsScrollingAndThumb) {
    // The mode decides the length of the list, and team kill scoring adds a row: 22 for ctf with
    // it, 21 without.
    EXPECT_EQ(score_rows("ugc", {true, true}, false).size(), 10u);
    EXPECT_EQ(score_rows("ctf", {true, true}, true).size(), 22u);

    MatchLoadingModel model = joined();
    model.team_kill_scoring = true;
    ASSERT_TRUE(model.select_tab(2));
    EXPECT_TRUE(model.scroll_scores(100));
    // Ten rows are visible, so 22 rows can scroll by 12 at most. A step of 100 stops there, and
    // repeating it returns false because nothing moves.
    EXPECT_EQ(model.score_scroll, 12u);
    EXPECT_FALSE(model.scroll_scores(100));
    model.team_kill_scoring = false;  // 21 rows: range 0..11
    model.score_scroll = 0;
    model.expanded_score_groups = {true, false};  // 12 rows: range 0..2
    EXPECT_TRUE(model.set_score_scroll(0.5));
    EXPECT_EQ(model.score_scroll, 1u);  // 1.0 exactly

    // The thumb's track runs from y = 179 to 395, which is 216 high. With 10 of 24 rows visible
    // the thumb is 216 * 10 / 24 = 90 high, and at the last position, 14, its top is 179 + 126 =
    // 305.
    MatchLoadingSnapshot s;
    s.score_rows.resize(24);
    s.score_scroll = 14;
    EXPECT_EQ(loading_layout::score_thumb(s), (ui::DrawRect{695, 305, 22, 90}));
    // A scroll position beyond the range must not push the thumb off the track: its lower edge
    // stays at 395. With no rows there is no division to make, and the thumb has a fixed height of
    // 32.
    s.score_scroll = 99;
    const ui::DrawRect bottom = loading_layout::score_thumb(s);
    EXPECT_DOUBLE_EQ(bottom.y + bottom.height, 395.0);
    s.score_rows.clear();
    EXPECT_EQ(loading_layout::score_thumb(s), (ui::DrawRect{695, 179, 22, 32}));
}

TEST(MatchLoadingScores, ClicksScrollAndFoldSections) {
    MatchLoadingModel model = joined();
    ASSERT_TRUE(model.select_tab(2));
    model.expanded_score_groups = {true, false};  // 12 rows, thumb 179..359
    // A click on the thumb is taken but does not move the list. At y = 400, below the track, the
    // list moves by one row. y = 420 and x = 690, just left of the bar's edge at 695, hit nothing.
    EXPECT_TRUE(model.handle_score_click(700, 180));
    EXPECT_EQ(model.score_scroll, 0u);
    EXPECT_TRUE(model.handle_score_click(700, 400));
    EXPECT_EQ(model.score_scroll, 1u);
    EXPECT_FALSE(model.handle_score_click(700, 420));
    EXPECT_FALSE(model.handle_score_click(690, 200));
    model.expanded_score_groups = {true, true};
    model.score_scroll = 11;
    // The generic header is row 11, the first visible row.
    EXPECT_TRUE(model.handle_score_click(100, 160));
    // Folding the generic section shortens the list from 21 rows to 12, whose range is 0 to 2, so
    // the position of 11 has to be pulled back to 2 at once.
    EXPECT_FALSE(model.expanded_score_groups[1]);
    EXPECT_EQ(model.score_scroll, 2u);
    EXPECT_FALSE(model.handle_score_click(100, 190));  // an ordinary row
}

}  // namespace
}  // namespace quarrion::frontend
