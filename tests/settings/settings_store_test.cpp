/*
 * Checks how client settings are written to a TOML file, read back and kept whole when something
 * goes wrong. Text from serialize_settings is compared with a fixed copy of the default file, and
 * saved files are read twice, by the store's own load and by Python's tomllib, so that a mistake
 * shared by writer and reader still shows. The other tests make a save fail, kill it or race it
 * against others, then look at what the folder holds: a complete settings file and no temporary
 * sibling. The last one covers moving an unreadable file out of the way.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "tests/support/full_disk.h"
#include "tests/support/killed_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::settings {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The exact bytes expected for default settings, with comments, blank lines and key order
// included. The text starts straight after the opening parenthesis, so there is no blank first
// line, and it ends with a newline. Tests below pick lines by number, so adding or removing a line
// here shifts the numbers they use.
const std::string defaults_file = R"(# QuarrionClient settings
# Generated atomically. Unknown keys are ignored for forward compatibility.
schema_version = 1

[main]
language = "en"
master_volume = 1
music_volume = 1
audio_device = ""
fullscreen = true
invert_mouse = false
show_skins = true
show_other_skins = true
weapon_motion = true
ability_hints = false

[graphics]
resolution = "800x600"
graphics_api = "auto"
antialiasing = "off"
effect_quality = "medium"
draw_distance = "high"
shader_quality = "medium"
texture_quality = "medium"
model_quality = "high"
vsync = false
# Native: "borderless" (desktop fullscreen) or "exclusive" (retail mode switch).
fullscreen_mode = "borderless"
# Native: render-only frames between 60 Hz ticks on high-refresh displays.
render_interpolation = true
# Native: in-game HUD magnification for high-DPI displays; 1.0 = retail
# raw pixels, 0 = auto (floor(height / 1080)).
hud_scale = 1
# Native: the most frames drawn a second; 0 = no limit.
max_frame_rate = 0

[controls]
mouse_sensitivity = 0.1

[controls.bindings]
# Values: unbound, keyboard:<name>, mouse:<button>.
forward = "keyboard:w"
backward = "keyboard:s"
left = "keyboard:a"
right = "keyboard:d"
sneak = "keyboard:v"
crouch = "keyboard:left_ctrl"
sprint = "keyboard:left_shift"
jump = "keyboard:space"
aim = "mouse:right"
reload = "keyboard:r"
team_chat = "keyboard:y"
global_chat = "keyboard:t"
show_map = "keyboard:m"
view_scores = "keyboard:tab"
change_team = "keyboard:period"
change_class = "keyboard:comma"
menu = "keyboard:escape"
weapon_custom = "keyboard:e"
map_vote_1 = "keyboard:f1"
map_vote_2 = "keyboard:f2"
map_vote_3 = "keyboard:f3"
kick_player = "keyboard:k"
toggle_hud = "unbound"
ugc_settings = "keyboard:x"
tool_help = "keyboard:h"
palette_left = "keyboard:left"
palette_right = "keyboard:right"
palette_up = "keyboard:up"
palette_down = "keyboard:down"
cancel_prefab_placement = "keyboard:q"
carve_prefab = "keyboard:c"
hover = "keyboard:z"
quick_save = "keyboard:f10"
)";

std::string line_of(const std::string& text, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < number; ++i)
        start = text.find('\n', start) + 1;
    // On a last line with no newline, find gives npos and the oversized length makes substr stop
    // at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// Python's standard TOML reader, as an independent check of a written file:
// the document as JSON, or a null with the reader's complaint in the trace.
nlohmann::json read_with_tomllib(const fs::path& file) {
    // tomllib.load needs a file opened in binary mode, hence 'rb'. The path comes in as an
    // argument instead of being pasted into the script, so quotes or accents in it need no
    // escaping.
    const std::string script =
        "import json, sys, tomllib\n"
        "with open(sys.argv[1], 'rb') as f: print(json.dumps(tomllib.load(f)))\n";
    const testing::ProcessResult run =
        testing::run_process("/usr/bin/python3", {"-c", script, file.string()});
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the null tells the caller to stop.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    if (run.exit_status != 0) return nullptr;
    return nlohmann::json::parse(run.out);
}

// The written file as tomllib sees it matches the settings field by field.
void expect_tomllib_reads(const fs::path& file, const ClientSettings& s) {
    const nlohmann::json doc = read_with_tomllib(file);
    // Ends the check when the reader failed, before the lookups below would index a null.
    ASSERT_TRUE(doc.is_object()) << file;
    EXPECT_EQ(doc["schema_version"], 1);
    const nlohmann::json& main = doc["main"];
    EXPECT_EQ(main["language"], s.main.language);
    // A volume of 1.0 is written as 1, which tomllib takes for an integer; get<double> brings it
    // back to the type of the field. The comparison is exact because the writer emits enough
    // digits to restore the same double.
    EXPECT_EQ(main["master_volume"].get<double>(), s.main.master_volume);
    EXPECT_EQ(main["music_volume"].get<double>(), s.main.music_volume);
    EXPECT_EQ(main["audio_device"], s.main.audio_device);
    EXPECT_EQ(main["fullscreen"], s.main.fullscreen);
    EXPECT_EQ(main["ability_hints"], s.main.ability_hints);
    const nlohmann::json& graphics = doc["graphics"];
    EXPECT_EQ(graphics["resolution"], std::to_string(s.graphics.resolution.width) + "x" +
                                          std::to_string(s.graphics.resolution.height));
    EXPECT_EQ(graphics["shader_quality"],
              std::string(shader_quality_name(s.graphics.shader_quality)));
    EXPECT_EQ(graphics["fullscreen_mode"], s.graphics.fullscreen_mode ? "borderless" : "exclusive");
    EXPECT_EQ(graphics["hud_scale"].get<double>(), s.graphics.hud_scale);
    EXPECT_EQ(graphics["max_frame_rate"].get<int>(), s.graphics.max_frame_rate);
    // Counts the keys whose values are not compared here, such as vsync and draw_distance. Their
    // values are covered by the store's own load in expect_round_trip.
    EXPECT_EQ(graphics.size(), 13u);
    EXPECT_EQ(doc["controls"]["mouse_sensitivity"].get<double>(), s.controls.mouse_sensitivity);
    const nlohmann::json& bindings = doc["controls"]["bindings"];
    // With the count fixed and each action looked up by name, a missing, extra or misnamed binding
    // fails.
    ASSERT_EQ(bindings.size(), control_action_count);
    for (std::size_t i = 0; i < control_action_count; ++i) {
        const auto action = static_cast<ControlAction>(i);
        EXPECT_EQ(bindings[std::string(control_action_name(action))],
                  binding_to_string(s.controls.binding(action)));
    }
}

// Saves the settings as given but expects the normalised form back, so a music_volume of 7.0 must
// return as 1. Empty ignored_keys shows that the loader knows each key the writer emits. A failed
// save ends the helper at once, since a load would then say nothing about these settings.
void expect_round_trip(const TomlSettingsStore& store, const ClientSettings& s) {
    const SettingsSaveResult saved = store.save(s);
    ASSERT_TRUE(saved.ok) << saved.error;
    const SettingsLoadResult back = store.load();
    EXPECT_TRUE(back.loaded) << back.error;
    EXPECT_TRUE(back.file_existed);
    EXPECT_EQ(back.settings, normalize_settings(s));
    EXPECT_TRUE(back.ignored_keys.empty());
    expect_tomllib_reads(store.path(), normalize_settings(s));
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to make them comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsWriter, DefaultsGiveTheFixedLayout) {
    const std::string text = serialize_settings(retail_default_settings());
    EXPECT_EQ(text, defaults_file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 74);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(line_of(text, 7), "master_volume = 1");
    EXPECT_EQ(line_of(text, 9), "audio_device = \"\"");
    EXPECT_EQ(line_of(text, 38), "mouse_sensitivity = 0.1");
    EXPECT_EQ(line_of(text, 64), "toggle_hud = \"unbound\"");
    EXPECT_EQ(line_of(text, 74), "quick_save = \"keyboard:f10\"");
}

TEST(SettingsWriter, NumbersAreShortestRoundTrip) {
    struct Case {
        double value;
        std::string_view line;
    };
    // Each value takes the fewest digits that read back as the same double, so a third needs
    // sixteen of them and 0.1 needs one. 7.0 turns into 1 through normalize_settings, before the
    // writer sees it.
    const Case cases[] = {{0.00001, "master_volume = 1e-05"},
                          {0.5, "master_volume = 0.5"},
                          {0.1, "master_volume = 0.1"},
                          {0.35, "master_volume = 0.35"},
                          {7.0, "master_volume = 1"},
                          {0.0, "master_volume = 0"},
                          {1.0 / 3.0, "master_volume = 0.3333333333333333"}};
    for (const Case& c : cases) {
        ClientSettings s = retail_default_settings();
        s.main.master_volume = c.value;
        EXPECT_EQ(line_of(serialize_settings(normalize_settings(s)), 7), c.line) << c.value;
    }
}

TEST(SettingsStore, SavedFilesReadBackEqualHereAndInPython) {
    const TempDir dir;
    // Neither folder exists yet, so the first save has to create both, one of them with a
    // non-ASCII name.
    const TomlSettingsStore store(dir / "réglages" / "nested" / "settings.toml");
    expect_round_trip(store, retail_default_settings());
    EXPECT_EQ(testing::read_file(store.path()), defaults_file);

    ClientSettings s = retail_default_settings();
    s.main.language = "pt-BR";
    s.main.master_volume = 0.00001;
    s.main.music_volume = 7.0;  // saved as 1
    // The quotes and the backslash must be escaped, while the # must not start a comment and the
    // non-ASCII characters must pass through unchanged.
    s.main.audio_device = "Lautsprecher \"Küche\" \\ #2 — 🔊";
    s.main.fullscreen = false;
    s.main.ability_hints = true;
    s.graphics.resolution = {1920, 1080};
    s.graphics.graphics_api = GraphicsApi::opengl;
    s.graphics.antialiasing = 4;
    s.graphics.draw_distance = 90;
    s.graphics.shader_quality = ShaderQuality::compatibility;
    s.graphics.fullscreen_mode = false;
    // Zero means auto and is accepted although it lies below the 1.0 to 4.0 range for fixed
    // scales.
    s.graphics.hud_scale = 0.0;
    s.controls.mouse_sensitivity = 1.0 / 3.0;
    // Key 5 is written by number, as scancode-5, where the default bindings use key names. Mouse
    // button 4 below does have a name and comes out as x1.
    s.controls.set_binding(ControlAction::jump, {InputBindingKind::keyboard, 5});
    s.controls.set_binding(ControlAction::forward, {InputBindingKind::mouse, 4});
    s.controls.set_binding(ControlAction::toggle_hud, {InputBindingKind::keyboard, 31});
    s.controls.set_binding(ControlAction::hover, {InputBindingKind::mouse, 17});
    s.controls.set_binding(ControlAction::quick_save, {});
    expect_round_trip(store, s);
    const std::string text = testing::read_file(store.path());
    EXPECT_EQ(line_of(text, 9), R"(audio_device = "Lautsprecher \"Küche\" \\ #2 — 🔊")");
    EXPECT_EQ(line_of(text, 42), "forward = \"mouse:x1\"");
    EXPECT_EQ(line_of(text, 49), "jump = \"keyboard:scancode-5\"");
    // This save replaces an existing file instead of creating one, and 4.0 is the highest scale
    // that is accepted.
    s.graphics.hud_scale = 4.0;
    s.graphics.shader_quality = ShaderQuality::ultra;
    s.graphics.max_frame_rate = 30;
    expect_round_trip(store, s);
    // Only the settings file is left in its folder: no temporary siblings.
    EXPECT_EQ(folder_entries(store.path().parent_path()),
              std::vector<std::string>{"settings.toml"});
}

TEST(SettingsStore, SaveRefusesSettingsThatWouldNotLoad) {
    const TempDir dir;
    const TomlSettingsStore store(dir / "settings.toml");
    ASSERT_TRUE(store.save(retail_default_settings()).ok);
    // One scale above the range, one between auto and 1.0, one negative, and NaN, for which
    // ordinary range comparisons are false.
    for (const double scale : {9.0, 0.5, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ClientSettings s = retail_default_settings();
        s.graphics.hud_scale = scale;
        // A harmless second change: if a refused save wrote the file after all, it would no longer
        // match the defaults.
        s.main.master_volume = 0.25;
        // validate_settings accepts these settings, so the refusal has to come from a further
        // check made by save.
        ASSERT_TRUE(validate_settings(s).ok);
        const SettingsSaveResult saved = store.save(s);
        EXPECT_FALSE(saved.ok) << scale;
        EXPECT_EQ(
            saved.error,
            "refusing to save invalid settings: hud_scale must be 0 (auto) or between 1.0 and 4.0");
    }
    EXPECT_EQ(testing::read_file(store.path()), defaults_file);
    EXPECT_EQ(TomlSettingsStore("").save(retail_default_settings()).error,
              "settings path is empty");
}

TEST(SettingsStore, FailedSavesLeaveTheOldFileAndNoTemporary) {
    const TempDir dir;
    ClientSettings changed = retail_default_settings();
    changed.main.master_volume = 0.5;

    // A folder at the settings path: the rename fails.
    dir.make_dir("taken/settings.toml");
    // The temporary file has been written by the time the rename fails, so this case also shows
    // that it is removed afterwards. The settings.toml in the listing is the folder itself.
    const SettingsSaveResult into_folder =
        TomlSettingsStore(dir / "taken" / "settings.toml").save(changed);
    EXPECT_FALSE(into_folder.ok);
    EXPECT_TRUE(into_folder.error.starts_with("atomic replacement failed: ")) << into_folder.error;
    // Something must follow the prefix, so that the message carries a reason.
    EXPECT_GT(into_folder.error.size(), std::string_view("atomic replacement failed: ").size());
    EXPECT_EQ(folder_entries(dir / "taken"), std::vector<std::string>{"settings.toml"});

    // A regular file where the folder should be.
    dir.write("plain", "not a folder");
    // A folder cannot be created where a regular file stands, so the save stops before it writes,
    // and the file keeps its content.
    const SettingsSaveResult under_file =
        TomlSettingsStore(dir / "plain" / "settings.toml").save(changed);
    EXPECT_FALSE(under_file.ok);
    EXPECT_TRUE(under_file.error.starts_with("cannot create settings directory: "))
        << under_file.error;
    EXPECT_EQ(testing::read_file(dir / "plain"), "not a folder");
}

TEST(SettingsStore, AFullDiskKeepsTheOldFileAndSaysWhy) {
    testing::FullDisk disk;
    const TomlSettingsStore store(disk / "settings.toml");
    // The old file has to be in place before the disk fills, as it is what the failed save must
    // preserve.
    ASSERT_TRUE(store.save(retail_default_settings()).ok);
    ClientSettings changed = retail_default_settings();
    changed.main.master_volume = 0.5;
    disk.fill();
    const SettingsSaveResult saved = store.save(changed);
    // The shortage covers the one save; the checks and file reads below run after it has been
    // lifted.
    disk.release();
    EXPECT_FALSE(saved.ok);
    // Where the disk is a tmpfs of the test's own it is ENOSPC, else the
    // file-size limit's EFBIG: either way the reason follows the file.
    EXPECT_TRUE(saved.error.starts_with("failed while writing temporary settings file beside " +
                                        store.path().string() + ": "))
        << saved.error;
    EXPECT_EQ(testing::read_file(store.path()), defaults_file);
    EXPECT_EQ(folder_entries(disk.path()), std::vector<std::string>{"settings.toml"})
        << "no temporary is left";
}

TEST(SettingsStore, ASaveKilledMidWriteLeavesTheOldOrTheNewFileWhole) {
    ClientSettings changed = retail_default_settings();
    changed.main.master_volume = 0.5;
    changed.main.language = "de";
    // Built the way save builds it, normalised first, so it can be compared byte for byte with
    // what a killed save leaves.
    const std::string new_file = serialize_settings(normalize_settings(changed));
    const TempDir dir;
    const TomlSettingsStore store(dir / "settings.toml");
    // The first callback puts the default file in place and the second is the save that gets
    // interrupted. Its result is dropped because the verdict rests on the bytes left at the path.
    for (const testing::KilledWrite& killed : testing::kill_replacing_writer(
             store.path(), "settings.toml.tmp.",
             [&] { ASSERT_TRUE(store.save(retail_default_settings()).ok); },
             [&] { (void)store.save(changed); })) {
        SCOPED_TRACE(killed.when);
        ASSERT_EQ(killed.error, "");
        // For these kill points the old file is no longer an acceptable outcome.
        if (killed.only_new) {
            EXPECT_EQ(killed.left, new_file);
        }
        // A truncated or mixed file equals neither text. The message gives the size, which is
        // enough to tell a cut-off file from a whole one.
        EXPECT_TRUE(killed.left == defaults_file || killed.left == new_file)
            << killed.left.size() << " bytes";
    }
}

TEST(SettingsStore, TemporaryNamesDifferBetweenQuickSaves) {
    // Saves racing on one path each use their own temporary file: all succeed
    // and the file holds one of the complete texts.
    const TempDir dir;
    const TomlSettingsStore store(dir / "settings.toml");
    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    // Each thread copies i, since the loop goes on changing it while they run. The volumes 0,
    // 0.25, 0.5 and 0.75 give every thread its own text to write.
    for (int i = 0; i < 4; ++i)
        savers.emplace_back([&, i] {
            ClientSettings s = retail_default_settings();
            s.main.master_volume = 0.25 * i;
            for (int n = 0; n < 20; ++n)
                if (!store.save(s).ok) ++failures;
        });
    // All 80 saves must be over before the counter, the file and the folder are looked at.
    for (std::thread& saver : savers)
        saver.join();
    EXPECT_EQ(failures.load(), 0);
    const SettingsLoadResult back = store.load();
    EXPECT_TRUE(back.loaded) << back.error;
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"settings.toml"});
}

TEST(SettingsStore, SetAsideKeepsTheUnreadableFile) {
    const TempDir dir;
    const TomlSettingsStore store(dir / "settings.toml");
    EXPECT_TRUE(store.set_aside().ok);  // nothing there yet
    // A bare word is not a TOML value, so load fails on this file.
    dir.write("settings.toml", "[main]\nmaster_volume = loud\n");
    // An earlier set-aside file is already there and must be replaced, not make the move fail.
    dir.write("settings.toml.bad", "older");
    const SettingsLoadResult failed = store.load();
    ASSERT_FALSE(failed.loaded);
    ASSERT_TRUE(store.set_aside().ok);
    EXPECT_EQ(testing::read_file(dir / "settings.toml.bad"), "[main]\nmaster_volume = loud\n");
    EXPECT_FALSE(fs::exists(store.path()));
    // A failed load still returns settings that can be saved. Writing them creates a new file at
    // the path and must leave the set-aside copy as it was.
    ASSERT_TRUE(store.save(failed.settings).ok);
    EXPECT_EQ(testing::read_file(dir / "settings.toml.bad"), "[main]\nmaster_volume = loud\n");
    EXPECT_EQ(set_aside_path_for(store.path()), dir / "settings.toml.bad");
}

}  // namespace
}  // namespace quarrion::settings
