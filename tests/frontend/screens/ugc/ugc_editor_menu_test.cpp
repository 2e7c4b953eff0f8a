// The editor lobby model: its defaults and value texts, stepping every
// setting with wrap-around, the map list of saved projects and templates,
// the generated titles and stems, the title editing, host authority, the
// configuration check, the pointer's arrows and the keyboard.
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "tests/frontend/screens/menu_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

using Id = UgcEditorSettingId;

using test::press;

ui::Point centre_of(ui::Rect rect) {
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// The last field is the project's own prefab set. Alpha alone has one, so a test can tell a set
// taken from the project (4) from one the model supplies.
std::vector<UgcEditorSavedProject> three_projects() {
    return {{"Alpha", "Alpha Base", "LunarBaseplate", "Ann", 4},
            {"Beta", "Beta Base", "DesertBaseplate", "Ben", std::nullopt},
            {"Gamma", "Gamma Base", "MarshBaseplate", "Cy", std::nullopt}};
}

TEST(UgcEditorLobbyModel, ANewModelHoldsTheDefaultsAndReadsThemAsKeysAndValues) {
    const UgcEditorLobbyModel model;
    // The fields run privacy, player limit, map name, mode, prefab set, map title, project stem
    // and the saved-project flag. Privacy is held as a number: 2 reads as "OPEN".
    EXPECT_EQ(model.configuration(), (UgcEditorConfiguration{2, 12, "DesertBaseplate", "tdm", 1,
                                                             "Desert", "Custommap_1", false}));
    const std::pair<Id, const char*> expected[] = {
        {Id::Privacy, "OPEN"},        {Id::MaxPlayers, "12"},
        {Id::Map, "DesertBaseplate"}, {Id::PrefabSet, "UGC_PREFAB_SET_DESERT"},
        {Id::Mode, "TDM_TITLE"},      {Id::Title, "Desert"}};
    for (const auto& [id, text] : expected)
        EXPECT_EQ(model.value_text(id), text);
    EXPECT_EQ(model.focused(), 101U) << "the leave button has the focus";
    // The lookup ignores case and returns the canonical map name, which need not look like the
    // baseplate: marsh becomes "MarshTemplate". A name that is no baseplate, such as the bare
    // title "Desert", gives an empty string.
    EXPECT_EQ(ugc_editor_map_for_baseplate("MARSHBASEPLATE"), "MarshTemplate");
    EXPECT_EQ(ugc_editor_map_for_baseplate("templeBASEPLATE"), "Templebaseplate");
    EXPECT_EQ(ugc_editor_map_for_baseplate("Desert"), "");
}

TEST(UgcEditorLobbyModel, SteppingWrapsEverySettingBothWays) {
    UgcEditorLobbyModel model;
    // Starting from the edge values makes a single step enough to wrap: 24 players go up to 2 and
    // back to 24, privacy 0 goes down to 2 and prefab set 0 down to 5.
    UgcEditorConfiguration start = model.configuration();
    start.max_players = 24;
    start.mode = "zom";
    start.privacy = 0;
    start.prefab_set = 0;
    ASSERT_TRUE(model.apply_configuration(start));
    EXPECT_TRUE(model.cycle(Id::MaxPlayers, 1));
    EXPECT_EQ(model.configuration().max_players, 2);
    EXPECT_TRUE(model.cycle(Id::MaxPlayers, -1));
    EXPECT_EQ(model.configuration().max_players, 24);
    EXPECT_TRUE(model.cycle(Id::Mode, -1));
    EXPECT_EQ(model.configuration().mode, "tc");
    EXPECT_TRUE(model.cycle(Id::Privacy, -1));
    EXPECT_EQ(model.configuration().privacy, 2);
    EXPECT_TRUE(model.cycle(Id::PrefabSet, -1));
    EXPECT_EQ(model.configuration().prefab_set, 5);
    // A step of zero changes nothing, so it reports false.
    EXPECT_FALSE(model.cycle(Id::Mode, 0));
}

TEST(UgcEditorLobbyModel, TheMapRowRunsThroughSavedProjectsThenTemplates) {
    UgcEditorLobbyModel model;
    model.set_saved_projects(three_projects(), {"custommap_1", "Other"});
    // The generated stem avoids the folder's stems in any case.
    EXPECT_EQ(model.configuration().project_stem, "Custommap_2");
    // An index past the end lands on the last template, Water. That is also the end of the map
    // row, so one step forward wraps to the first saved project and one step back returns.
    model.select_template(20);
    EXPECT_EQ(model.configuration().map_name, "WaterBaseplate");
    EXPECT_EQ(model.configuration().prefab_set, 1);
    ASSERT_TRUE(model.cycle(Id::Map, 1));
    EXPECT_TRUE(model.configuration().saved_project);
    EXPECT_EQ(model.configuration().project_stem, "Alpha");
    EXPECT_EQ(model.configuration().map_name, "LunarBaseplate");
    // The project's own set replaces the 1 that the template had.
    EXPECT_EQ(model.configuration().prefab_set, 4);
    EXPECT_EQ(model.value_text(Id::Map), "Alpha Base");
    ASSERT_TRUE(model.cycle(Id::Map, -1));
    EXPECT_FALSE(model.configuration().saved_project);
    EXPECT_EQ(model.configuration().map_name, "WaterBaseplate");
    // The Marsh project's title key becomes the canonical map name.
    model.select_saved_project(2);
    EXPECT_EQ(model.configuration().map_name, "MarshTemplate");
    EXPECT_EQ(model.saved_projects()[2].baseplate, "MarshTemplate");
}

TEST(UgcEditorLobbyModel, SavedProjectsAreCheckedAndTheirTitlesMadeSafe) {
    UgcEditorLobbyModel model;
    // Three of the six are kept. The others fall to a space in the stem, a stem of 65 characters
    // and a baseplate that doesn't exist. The kept ones each need a repair: an empty title with a
    // set out of range, a title that is too long, and one with bytes that can't be printed.
    std::vector<UgcEditorSavedProject> projects = {
        {"Good", "", "MARSHBASEPLATE", "", 7},
        {"has space", "T", "DesertBaseplate", "", std::nullopt},
        {std::string(65, 'a'), "T", "DesertBaseplate", "", std::nullopt},
        {"Bad_base", "T", "Nowhere", "", std::nullopt},
        {"Long", "Twenty-five characters!!\xC3", "DesertBaseplate", "", std::nullopt},
        {"Accent", "Caf\xC3\xA9", "DesertBaseplate", "", std::nullopt},
    };
    model.set_saved_projects(std::move(projects), {});
    const auto saved = model.saved_projects();
    ASSERT_EQ(saved.size(), 3U);
    // An empty title is replaced by the stem.
    EXPECT_EQ(saved[0].title, "Good");
    // Sets run from 0 to 5, so 7 is dropped while the project itself stays. Selecting it below
    // therefore gives set 1 and not 7.
    EXPECT_FALSE(saved[0].prefab_set);
    // Titles are cut to 19 bytes: "Twenty-five" is 11, the space makes 12 and "charact" 19. The
    // stray last byte is cut off with the rest.
    EXPECT_EQ(saved[1].title, "Twenty-five charact");
    // Replacement works by byte, not by character: the accented letter takes two bytes in UTF-8
    // and so becomes two question marks.
    EXPECT_EQ(saved[2].title, "Caf??");
    model.select_saved_project(0);
    EXPECT_EQ(model.configuration().prefab_set, 1);
    // Its project gone, a saved-project session falls back to template 0.
    model.set_saved_projects({}, {});
    EXPECT_FALSE(model.configuration().saved_project);
    EXPECT_EQ(model.configuration().map_name, "DesertBaseplate");
}

TEST(UgcEditorLobbyModel, ACustomTitleSurvivesNewListsUntilAnotherMapIsChosen) {
    UgcEditorLobbyModel model;
    ASSERT_TRUE(model.begin_title_edit());
    // Erasing reports false once the title is empty, which ends the loop. Without this the typed
    // text would be added after "Desert".
    while (model.erase_title_character()) {
    }
    EXPECT_TRUE(model.append_title_text("My Fort"));
    EXPECT_TRUE(model.commit_title_edit());
    const std::vector<std::string> titles(9, "Wüste");  // not printable: English stays
    model.set_template_titles(titles);
    model.set_saved_projects(three_projects(), {});
    EXPECT_EQ(model.configuration().map_title, "My Fort");
    // Choosing a map drops the custom title, and from here on the title follows the template
    // again.
    model.select_template(1);
    EXPECT_EQ(model.configuration().map_title, "Lunar");
    const std::vector<std::string> local = {"Sand", "Mond", std::string(17, 'x')};
    model.set_template_titles(local);
    // The new list reaches the current title at once: template 1 is selected, so its entry "Mond"
    // replaces "Lunar" without another selection.
    EXPECT_EQ(model.configuration().map_title, "Mond");
    model.select_template(2);
    EXPECT_EQ(model.configuration().map_title, "Mountain") << "a 17-byte title falls back";
}

TEST(UgcEditorLobbyModel, TitleEditingStopsAtNineteenAndRestoresAnEmptiedTitle) {
    UgcEditorLobbyModel model;
    ASSERT_TRUE(model.begin_title_edit());
    EXPECT_TRUE(model.append_title_text(std::string(12, 'a')));  // "Desert" + 12 = 18
    // One place is left after 18, so "b" goes in and "cd" is lost. Adding part of the text still
    // counts as success; the next call finds no room at all and reports false.
    EXPECT_TRUE(model.append_title_text("bcd"));
    EXPECT_EQ(model.configuration().map_title, "Desert" + std::string(12, 'a') + "b");
    EXPECT_FALSE(model.append_title_text("e"));
    // Typing changes the configuration directly, so Back has to put back the title held when
    // editing began.
    model.handle(press(ui::InputEventKind::Back));
    EXPECT_FALSE(model.title_editing());
    EXPECT_EQ(model.configuration().map_title, "Desert");
    ASSERT_TRUE(model.begin_title_edit());
    while (model.erase_title_character()) {
    }
    // Confirming an empty title restores the old one, as an empty title is not a valid
    // configuration. It closes the edit and gives no intent.
    EXPECT_FALSE(model.handle(press(ui::InputEventKind::Activate)));
    EXPECT_EQ(model.configuration().map_title, "Desert");
    // Not customised: new template titles still replace it.
    const std::vector<std::string> local = {"Sand"};
    model.set_template_titles(local);
    EXPECT_EQ(model.configuration().map_title, "Sand");
}

TEST(UgcEditorLobbyModel, WithoutHostAuthorityOnlyLeaveAndInviteAnswer) {
    UgcEditorLobbyModel model;
    ASSERT_TRUE(model.begin_title_edit());
    EXPECT_TRUE(model.append_title_text("X"));
    // Losing authority in the middle of an edit cancels it like Back does: the typed "X" must not
    // stay in the configuration.
    model.set_host_authority(false);
    EXPECT_FALSE(model.title_editing());
    EXPECT_EQ(model.configuration().map_title, "Desert");
    for (const UgcEditorLobbyControl& control : model.controls()) {
        const bool usable = control.kind == UgcEditorLobbyControlKind::Leave ||
                            control.kind == UgcEditorLobbyControlKind::Invite;
        EXPECT_EQ(model.visual_state(control.widget.id) != WidgetVisualState::disabled, usable)
            << control.label;
    }
    // The start control is refused in activate itself, not just drawn as disabled.
    EXPECT_FALSE(model.activate(model.controls()[2]));
    const auto invite = model.activate(model.controls()[1]);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->kind, UgcEditorLobbyIntentKind::Invite);
    const auto leave = model.handle(press(ui::InputEventKind::Back));
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->kind, UgcEditorLobbyIntentKind::Leave);
    // Stepping a setting by a direct call is refused too, so the rule doesn't depend on the input
    // path.
    EXPECT_FALSE(model.cycle(Id::Privacy, 1));
}

TEST(UgcEditorLobbyModel, ApplyConfigurationRefusesEveryOutOfRangeField) {
    // Changes one field of a default configuration, so a refusal can come from that field alone.
    // The privacy case at the end shows the rest is acceptable.
    const auto with = [](auto change) {
        UgcEditorConfiguration c;
        change(c);
        return c;
    };
    // The limits are 24 players, set 5 and 19 title bytes, each passed here. 7 players is within
    // the range and still refused. The map must carry its canonical name, "MarshTemplate" and not
    // the baseplate's, and mode keys are matched with their case.
    const UgcEditorConfiguration refused[] = {
        with([](auto& c) { c.max_players = 7; }),
        with([](auto& c) { c.max_players = 26; }),
        with([](auto& c) { c.prefab_set = 6; }),
        with([](auto& c) { c.map_title = std::string(20, 'a'); }),
        with([](auto& c) { c.map_title = "a\tb"; }),
        with([](auto& c) { c.map_title = ""; }),
        with([](auto& c) { c.map_name = "MarshBaseplate"; }),
        with([](auto& c) { c.mode = "TDM"; }),
        with([](auto& c) { c.project_stem = "a b"; }),
    };
    UgcEditorLobbyModel model;
    const UgcEditorConfiguration before = model.configuration();
    for (const UgcEditorConfiguration& c : refused) {
        EXPECT_FALSE(model.apply_configuration(c));
        // A refusal leaves the whole configuration as it was, including the fields that were
        // valid.
        EXPECT_EQ(model.configuration(), before);
    }
    // Privacy is the exception: an unknown value is accepted and simply has no text to show.
    EXPECT_TRUE(model.apply_configuration(with([](auto& c) { c.privacy = 7; })));
    EXPECT_EQ(model.value_text(Id::Privacy), "");
}

TEST(UgcEditorLobbyModel, AnArrowPressedAndReleasedStepsItsRowAndTheBodyOnlyFocuses) {
    UgcEditorLobbyModel model;
    const UgcEditorLobbyControl& privacy = model.controls()[3];
    const ui::Point left = centre_of(ugc_editor_setting_arrow(privacy.widget.bounds, -1));
    model.pointer_press(left);
    EXPECT_EQ(model.visual_state(privacy.widget.id), WidgetVisualState::pressed);
    EXPECT_FALSE(model.pointer_release(left));
    // The left arrow steps down from the default 2 to 1. A setting step is handled inside the
    // model, so the release gives no intent.
    EXPECT_EQ(model.configuration().privacy, 1);
    const ui::Point body{privacy.widget.bounds.x + 8, privacy.widget.bounds.y + 8};
    // Pressed on the arrow but released on the row's body: the two don't meet on the same part, so
    // the value stays at 1.
    model.pointer_press(left);
    EXPECT_FALSE(model.pointer_release(body));
    model.pointer_press(body);
    EXPECT_FALSE(model.pointer_release(body));
    EXPECT_EQ(model.configuration().privacy, 1);
    EXPECT_EQ(model.focused(), privacy.widget.id);
    // Press on start, release on invite: nothing.
    model.pointer_press(centre_of(model.controls()[2].widget.bounds));
    EXPECT_FALSE(model.pointer_release(centre_of(model.controls()[1].widget.bounds)));
    model.pointer_press(centre_of(model.controls()[2].widget.bounds));
    const auto start = model.pointer_release(centre_of(model.controls()[2].widget.bounds));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->kind, UgcEditorLobbyIntentKind::Start);
    // The start intent carries the settings as they are now, with the privacy stepped above, not
    // the defaults.
    EXPECT_EQ(start->configuration.privacy, 1);
}

TEST(UgcEditorLobbyModel, TheKeyboardWalksTheControlsAndStepsTheFocusedRow) {
    UgcEditorLobbyModel model;
    model.handle(press(ui::InputEventKind::Next));
    EXPECT_EQ(model.focused(), 102U);
    model.handle(press(ui::InputEventKind::Previous));
    // The first step back returns from 102 to leave, 101; the second goes over the start of the
    // order to its end.
    model.handle(press(ui::InputEventKind::Previous));
    EXPECT_EQ(model.focused(), 115U) << "previous from leave wraps to the title row";
    model.handle(press(ui::InputEventKind::Right));
    EXPECT_TRUE(model.title_editing()) << "stepping the title row edits it";
    // While the title is being edited, Activate confirms it instead of acting on the row; the next
    // Previous then moves the focus again.
    model.handle(press(ui::InputEventKind::Activate));
    EXPECT_FALSE(model.title_editing());
    model.handle(press(ui::InputEventKind::Previous));
    EXPECT_EQ(model.focused_setting(), Id::Mode);
    model.handle(press(ui::InputEventKind::Right));
    EXPECT_EQ(model.configuration().mode, "dia");
    // Only the press steps a setting. If the release counted as well, one key stroke would move it
    // twice.
    model.handle({ui::InputEventKind::Right, ui::InputPhase::Release});
    EXPECT_EQ(model.configuration().mode, "dia");
}

TEST(UgcEditorLobbyModel, MembersBeyondTheTwentyFourthAreDropped) {
    UgcEditorLobbyModel model;
    std::vector<std::pair<std::string, bool>> members;
    for (int i = 0; i < 30; ++i)
        members.emplace_back("m" + std::to_string(i), i == 0);
    // The first 24 are kept in the order given, so m0, the host, stays and m24 to m29 go.
    model.set_members(std::move(members));
    ASSERT_EQ(model.members().size(), 24U);
    EXPECT_EQ(model.members().back().first, "m23");
}

}  // namespace
}  // namespace quarrion::frontend
