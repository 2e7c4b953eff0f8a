/*
 * Covers the store that maps element ids to replacement rectangles. Ids are derived from a screen
 * name and a draw list, set and erase change the overrides in memory, apply writes them into a
 * matching list, and save and load carry them through a JSON file. The dirty flag ties these
 * together: an accepted change raises it, a successful save clears it, and a hot reload leaves the
 * overrides alone while it is set. The tests also fix the exact file bytes and the error texts.
 */
#include "frontend/layout/ui_layout_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/permissions.h"
#include "tests/support/strings.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

ui::SpriteDrawCommand sprite(std::string asset, ui::DrawRect rect,
                             ui::CoordinateSpace space = ui::CoordinateSpace::Canvas) {
    ui::SpriteDrawCommand s;
    s.asset = std::move(asset);
    s.rect = rect;
    s.space = space;
    return s;
}

ui::TextDrawCommand text(std::string key, ui::DrawRect rect) {
    ui::TextDrawCommand t;
    t.text = std::move(key);
    t.rect = rect;
    return t;
}

// Takes the raw text of the override members, so a test can write broken ones; an empty string
// gives a valid file with no overrides.
std::string overrides_file(const std::string& members) {
    return R"({"schema_version": 1, "overrides": {)" + members + "}}";
}

TEST(UiLayoutStore, ElementIdsFollowTheCommands) {
    ui::DrawList list;
    list.push(sprite("png/ui/main_menu/frame_player_name.png", {0, 0, 10, 10}));
    list.push(text("Play", {0, 0, 10, 10}));
    list.push(sprite("png/x.png", {0, 0, 10, 10}, ui::CoordinateSpace::Window));  // not editable
    list.push(text("Play", {1, 1, 10, 10}));
    list.push(text("two words", {0, 0, 10, 10}));
    list.push(sprite("png/ui/main_menu/frame_player_name.png", {0, 0, 0.5, 10}));  // too small
    list.push(ui::PlayerNamePlateDrawRequest{});
    UiLayoutStore store("unused.json");
    const auto elements = store.elements("main menu", list);
    // Seven commands give four elements: the Window sprite, the sprite 0.5 wide and the name plate
    // request are passed over.
    ASSERT_EQ(elements.size(), 4U);
    EXPECT_EQ(elements[0].id, "main_menu/sprite.png_ui_main_menu_frame_player_name.png#0");
    EXPECT_EQ(elements[1].id, "main_menu/text.Play#0");
    // The number after # counts the elements that would otherwise share an id, in drawing order,
    // so the second "Play" becomes #1.
    EXPECT_EQ(elements[2].id, "main_menu/text.Play#1");
    // The index is the position in the whole draw list, so the skipped Window sprite at 2 still
    // counts.
    EXPECT_EQ(elements[2].command_index, 3U);
    EXPECT_EQ(elements[3].id, "main_menu/text.two_words#0");
    EXPECT_EQ(layout_component(""), "unnamed");
    EXPECT_EQ(layout_component(std::string(120, 'a')).size(), 96U);
    // Replacement works by byte: the accented letter is two bytes in UTF-8, which with the slash
    // and the colon makes four underscores.
    EXPECT_EQ(layout_component("\xC3\xA9/:"), "____");

    // Overrides are stored under the cleaned name "main_menu", while apply takes the raw "main
    // menu" and cleans it itself.
    store.set("main_menu/text.Play#1", {5, 6, 7, 8});
    store.apply("main menu", list);
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[3]).rect, (ui::DrawRect{5, 6, 7, 8}));
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[1]).rect, (ui::DrawRect{0, 0, 10, 10}));
}

TEST(UiLayoutStore, SetEraseAndResetScreen) {
    UiLayoutStore store("unused.json");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Refused values are dropped without an error and do not mark the store dirty: an empty id, a
    // zero height, NaN, and a coordinate above 100,000.
    store.set("", {0, 0, 10, 10});
    store.set("a/x", {0, 0, 10, 0});
    store.set("a/x", {nan, 0, 10, 10});
    store.set("a/x", {100'001, 0, 10, 10});
    EXPECT_EQ(store.override_count(), 0U);
    EXPECT_FALSE(store.dirty());
    // The limits themselves are allowed: -100,000 as a coordinate, 100,000 as a width and 1 as a
    // height.
    store.set("a/x", {-100'000, 0, 100'000, 1});
    store.set("a/y", {0, 0, 1, 1});
    store.set("ab/z", {0, 0, 1, 1});
    EXPECT_TRUE(store.dirty());
    EXPECT_FALSE(store.erase("a/none"));
    EXPECT_TRUE(store.erase("a/y"));
}

TEST(UiLayoutStore, SavesExactBytesAndReloadsThem) {
    TempDir dir;
    // The directory "sub" does not exist yet, so the save has to create it.
    UiLayoutStore store(dir / "sub/ui-layout.json");
    store.set("main_menu/text.Play#0", {12, 34.5, 100, 20});
    store.set("a/\xC3\xA9#0", {1, 2, 3, 4});
    ASSERT_TRUE(store.save()) << store.last_error();
    EXPECT_FALSE(store.dirty());
    // The entries come out sorted by id, not in the order they were set. Whole numbers keep their
    // ".0", and the accented letter is written as its own UTF-8 bytes and not as an escape.
    EXPECT_EQ(quarrion::testing::read_file(dir / "sub/ui-layout.json"),
              "{\n"
              "  \"schema_version\": 1,\n"
              "  \"coordinate_space\": \"retail_design_pixels_800x600\",\n"
              "  \"overrides\": {\n"
              "    \"a/\xC3\xA9#0\": {\n"
              "      \"x\": 1.0,\n"
              "      \"y\": 2.0,\n"
              "      \"width\": 3.0,\n"
              "      \"height\": 4.0\n"
              "    },\n"
              "    \"main_menu/text.Play#0\": {\n"
              "      \"x\": 12.0,\n"
              "      \"y\": 34.5,\n"
              "      \"width\": 100.0,\n"
              "      \"height\": 20.0\n"
              "    }\n"
              "  }\n"
              "}\n");
    EXPECT_TRUE(testing::atomic_write_temporaries(dir / "sub/ui-layout.json").empty());

    UiLayoutStore again(dir / "sub/ui-layout.json");
    ASSERT_TRUE(again.load()) << again.last_error();
    EXPECT_EQ(again.override_count(), 2U);

    // With nothing to store, the save must still write an empty object, because load refuses a
    // file without one.
    UiLayoutStore empty(dir / "empty.json");
    ASSERT_TRUE(empty.save());
    ASSERT_TRUE(empty.load());
    EXPECT_EQ(empty.override_count(), 0U);
    EXPECT_NE(quarrion::testing::read_file(dir / "empty.json").find("\"overrides\": {}"),
              std::string::npos);
}

TEST(UiLayoutStore, LoadFailuresKeepThePreviousOverrides) {
    TempDir dir;
    const fs::path file = dir / "ui-layout.json";
    // This one valid override is the state each failed load below must leave in place.
    dir.write("ui-layout.json",
              overrides_file(R"("s/a#0": {"x": 1, "y": 2, "width": 3, "height": 4})"));
    UiLayoutStore store(file);
    ASSERT_TRUE(store.load()) << store.last_error();
    std::string many;
    for (int i = 0; i < 8193; ++i) {
        if (i) many += ',';
        many += quarrion::testing::numbered("\"s/", i);
        many += R"(": {"x": 0, "y": 0, "width": 1, "height": 1})";
    }
    struct Case {
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {R"({"schema_version": 2, "overrides": {}})",
         "UI layout must contain schema_version 1 and an overrides object"},
        {R"({"overrides": {}})", "UI layout must contain schema_version 1 and an overrides object"},
        {"[]", "UI layout must contain schema_version 1 and an overrides object"},
        {R"({"schema_version": 1, "overrides": []})",
         "UI layout must contain schema_version 1 and an overrides object"},
        {overrides_file(many), "UI layout contains too many overrides"},
        {overrides_file(R"("s/a#0": 5)"), "UI layout contains an invalid element id"},
        {overrides_file(R"("": {})"), "UI layout contains an invalid element id"},
        {overrides_file("\"" + std::string(321, 'i') + "\": {}"),
         "UI layout contains an invalid element id"},
        {overrides_file(R"("s/b": {"x": 0, "y": 0, "width": 0.5, "height": 1})"),
         "UI layout contains an invalid rectangle for s/b"},
        {overrides_file(R"("s/b": {"x": 0, "y": 0, "width": 1})"),
         "UI layout contains an invalid rectangle for s/b"},
        {overrides_file(R"("s/b": {"x": 100001, "y": 0, "width": 1, "height": 1})"),
         "UI layout contains an invalid rectangle for s/b"},
    };
    // The count stays at 1 after each refusal, so a file is accepted as a whole or not at all,
    // even when only one entry is bad.
    for (const Case& c : cases) {
        dir.write("ui-layout.json", c.content);
        EXPECT_FALSE(store.load());
        EXPECT_EQ(store.last_error(), c.error);
        EXPECT_EQ(store.override_count(), 1U);
    }
    // These fail inside the JSON library, whose own detail follows the prefix, so only the 24
    // characters of the prefix are compared. The nested brackets take 2,000,000 bytes, less than
    // the 2,097,152 of the size limit, so it is the depth that gets them refused and not the size.
    for (const std::string& broken : std::vector<std::string>{
             R"({"schema_version": "1", "overrides": {}})", "{", "{} trailing",
             std::string(1'000'000, '[') + std::string(1'000'000, ']'),
             overrides_file(R"("s/b": {"x": "1", "y": 0, "width": 1, "height": 1})")}) {
        dir.write("ui-layout.json", broken);
        EXPECT_FALSE(store.load());
        EXPECT_EQ(store.last_error().substr(0, 24), "invalid UI layout JSON: ") << broken;
    }

    // The size limit: exactly 2 MiB is read, one byte more is refused.
    std::string exact = overrides_file("");
    // Spaces after the closing brace are valid JSON, so the padding changes the size and nothing
    // else.
    exact.append(2 * 1024 * 1024 - exact.size(), ' ');
    dir.write("ui-layout.json", exact);
    EXPECT_TRUE(store.load()) << store.last_error();
    dir.write("ui-layout.json", exact + " ");
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.last_error(), "UI layout exceeds the 2 MiB safety limit");

    fs::remove(file);
    // A missing file is not an error: the load succeeds with no overrides.
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.override_count(), 0U);
}

TEST(UiLayoutStore, HotReloadFollowsTheFileTime) {
    TempDir dir;
    const fs::path file = dir / "ui-layout.json";
    UiLayoutStore store(file);
    store.set("s/a#0", {1, 1, 1, 1});
    ASSERT_TRUE(store.save());
    // A save followed by a hand edit with a new time loads the edit...
    dir.write("ui-layout.json", overrides_file(""));
    // The time is moved on by hand because two writes in quick succession can get the same file
    // time, and the edit would then go unnoticed.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_TRUE(store.reload_if_changed());
    EXPECT_EQ(store.override_count(), 0U);
    // ...unless the store holds unsaved changes.
    store.set("s/b#0", {1, 1, 1, 1});
    dir.write("ui-layout.json", "broken");
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    // The broken text would fail a load, so the true result and the kept override show that the
    // file is not loaded while changes are unsaved.
    EXPECT_TRUE(store.reload_if_changed());
    EXPECT_EQ(store.override_count(), 1U);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(store.reload_if_changed());  // the save recorded its own time
    fs::remove(file);
    // A file that has gone is no failure either, and the override in memory stays.
    EXPECT_TRUE(store.reload_if_changed());
    EXPECT_EQ(store.override_count(), 1U);
}

TEST(UiLayoutStore, SaveFailureNamesTheTemporary) {
    // The missing write permission stops a save only for a user bound by permission bits, which
    // root is not, so this has to be in place until the test ends.
    const quarrion::testing::ObeyPermissionBits as_any_user;
    TempDir dir;
    dir.make_dir("locked");
    // Read and execute let the directory be entered, but no file can be created in it, so the save
    // fails at its first step, the temporary file.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    UiLayoutStore store(dir / "locked/ui-layout.json");
    store.set("s/a#0", {1, 1, 1, 1});
    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.last_error(), "cannot create temporary UI layout");
    // A failed save keeps the store dirty, so the change still counts as unsaved and can be saved
    // again.
    EXPECT_TRUE(store.dirty());
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace quarrion::frontend
