/*
 * Tests how settings text is read, mostly through a real file in a temporary folder. Each table
 * row is written out, loaded through TomlSettingsStore and compared with the defaults plus the
 * edits the row expects. Reading has three outcomes: a fault refuses the whole text and gives back
 * plain defaults, unknown names are skipped but listed, and a missing file counts as loaded. The
 * remaining tests cover the path itself, the limits on lines and bytes, and reading from memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace quarrion::settings {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Writes the text over the same file name each time and loads it at once, so a caller can use one
// folder for many texts.
SettingsLoadResult load_text(const TempDir& dir, std::string_view text) {
    return TomlSettingsStore(dir.write("settings.toml", text)).load();
}

// What a refusal has to look like: the exact message, and no trace of the lines read before the
// fault. Settings are complete defaults and the list of ignored keys is empty, so a caller cannot
// end up with half a file.
void expect_refused(const SettingsLoadResult& result, std::string_view error,
                    std::string_view context) {
    EXPECT_FALSE(result.loaded) << context;
    EXPECT_TRUE(result.file_existed) << context;
    EXPECT_EQ(result.error, error) << context;
    EXPECT_EQ(result.settings, retail_default_settings()) << context;
    EXPECT_TRUE(result.ignored_keys.empty()) << context;
}

TEST(SettingsReader, RefusesEachFaultWithItsLine) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Lines count from 1 and include section headers. A duplicate is noticed before its value is
    // read, so "language = 7" is reported as a duplicate and not as a bad value, and opening a
    // section twice does not hide it. Reading stops at the first fault: of two bad jump lines the
    // first is reported for its value. Messages without a line number come from validating the
    // complete settings after every line has been read. A byte order mark is not skipped, and
    // numbers may not be hexadecimal, infinite or written with a comma.
    const Case cases[] = {
        {"[main]\nlanguage = \"de\"\n[main]\nlanguage = \"de\"\n",
         "line 4: duplicate setting 'main.language'"},
        {"[main]\nlanguage = \"de\"\n[graphics]\n[main]\nlanguage = 7\n",
         "line 5: duplicate setting 'main.language'"},
        {"[controls.bindings]\njump = \"keyboard:space\"\njump = oops\n",
         "line 3: duplicate setting 'controls.bindings.jump'"},
        {"[]\n", "line 1: malformed section"},
        {"[main\n", "line 1: malformed section"},
        {"[ma]in]\n", "line 1: malformed section"},
        {"[ma[in]\n", "line 1: malformed section"},
        {"\xEF\xBB\xBF# settings\n", "line 1: expected key = value"},
        {"[main]\nfullscreen true\n", "line 2: expected key = value"},
        {"= 1\n", "line 1: setting key is empty"},
        {"schema_version = 2\n", "line 1: unsupported schema_version"},
        {"schema_version = -1\n", "line 1: unsupported schema_version"},
        {"[main]\nlanguage = de\n", "line 2: language must be a quoted locale tag"},
        {"[main]\naudio_device = \"a\\q\"\n", "line 2: audio_device must be a quoted name"},
        {"[main]\naudio_device = \"a\\\"\n", "line 2: audio_device must be a quoted name"},
        {"[main]\naudio_device = \"a\"b\"\n", "line 2: audio_device must be a quoted name"},
        {"[main]\nmaster_volume = loud\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = inf\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = nan\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = 0x1p-2\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = 1e999\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = .\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = 1e\n", "line 2: volume must be a finite number"},
        {"[main]\nmaster_volume = 1,5\n", "line 2: volume must be a finite number"},
        {"[main]\nshow_skins = yes\n", "line 2: toggle must be true or false"},
        {"[graphics]\nresolution = \"1920X1080\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\nresolution = \"1920x1080x2\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\nresolution = \"x1080\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\nresolution = 1920x1080\n", "line 2: expected a quoted string"},
        {"[graphics]\neffect_quality = \" low\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\nshader_quality = \"Ultra\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\nantialiasing = \"8x\"\n", "line 2: setting has an unsupported value"},
        {"[graphics]\ngraphics_api = auto\n", "line 2: expected a quoted string"},
        {"[graphics]\nvsync = True\n", "line 2: vsync must be true or false"},
        {"[graphics]\nfullscreen_mode = borderless\n",
         "line 2: fullscreen_mode must be \"borderless\" or \"exclusive\""},
        {"[graphics]\nfullscreen_mode = \"windowed\"\n",
         "line 2: fullscreen_mode must be \"borderless\" or \"exclusive\""},
        {"[graphics]\nrender_interpolation = 1\n",
         "line 2: render_interpolation must be true or false"},
        {"[graphics]\nhud_scale = 0.5\n",
         "line 2: hud_scale must be 0 (auto) or between 1.0 and 4.0"},
        {"[graphics]\nhud_scale = 4.5\n",
         "line 2: hud_scale must be 0 (auto) or between 1.0 and 4.0"},
        {"[graphics]\nmax_frame_rate = 9\n",
         "line 2: max_frame_rate must be 0 (no limit) or between 10 and 1000"},
        {"[graphics]\nmax_frame_rate = 1001\n",
         "line 2: max_frame_rate must be 0 (no limit) or between 10 and 1000"},
        {"[graphics]\nmax_frame_rate = -30\n",
         "line 2: max_frame_rate must be 0 (no limit) or between 10 and 1000"},
        {"[graphics]\nmax_frame_rate = 30.5\n",
         "line 2: max_frame_rate must be 0 (no limit) or between 10 and 1000"},
        {"[controls]\nmouse_sensitivity = \"0.5\"\n",
         "line 2: mouse_sensitivity must be a finite number"},
        {"[controls.bindings]\njump = keyboard:space\n", "line 2: binding must be a quoted string"},
        {"[controls.bindings]\njump = \"keyboard:b\"\n",
         "line 2: binding has an unsupported value"},
        {"[controls.bindings]\njump = \"keyboard:b\"\njump = \"keyboard:b\"\n",
         "line 2: binding has an unsupported value"},
        {"[controls.bindings]\njump = \"keyboard:w\"\n",
         "settings validation failed: control binding conflicts with an earlier action"},
        {"[controls.bindings]\njump = \"keyboard:1\"\n",
         "settings validation failed: number keys 0-9 are reserved for inventory slots"},
        {"[main]\nmaster_volume = 1.5\n",
         "settings validation failed: volume must be finite and between 0 and 1"},
        {"[main]\nlanguage = \"pt_BR\"\n",
         "settings validation failed: language must be a BCP-47-style locale tag"},
        {"[graphics]\nresolution = \"100x100\"\n",
         "settings validation failed: resolution is outside the supported range"},
    };
    const TempDir dir;
    // The text of the row is passed as context, so a failure shows which input caused it.
    for (const Case& c : cases)
        expect_refused(load_text(dir, c.text), c.error, c.text);
}

TEST(SettingsReader, AcceptsTheLooserForms) {
    using Check = std::function<void(ClientSettings&)>;
    struct Case {
        std::string_view text;
        Check want;  // applied to the defaults
        std::vector<std::string> ignored;
    };
    // Section and key names are case-sensitive, so [Main] is unknown: it is listed as
    // "section:Main" and its keys under "unknown.". Values of unknown keys are not looked at,
    // which is why "[1, 2" does no harm, and repeating such a key only lists it twice. A # inside
    // quotes belongs to the value. Windows line ends, tabs, a missing last line end and numbers
    // such as .5 or 1. are all accepted. A section may be opened again as long as no known key
    // repeats.
    const Case cases[] = {
        {"", [](ClientSettings&) {}, {}},
        {"# only a comment\n\n   \n", [](ClientSettings&) {}, {}},
        {"[main]\nmaster_volume = 0.25",
         [](ClientSettings& s) { s.main.master_volume = 0.25; },
         {}},
        {"[main]\r\nmaster_volume\t=  .5 \r\n",
         [](ClientSettings& s) { s.main.master_volume = 0.5; },
         {}},
        {"[main]\nmusic_volume = +5e-1\n",
         [](ClientSettings& s) { s.main.music_volume = 0.5; },
         {}},
        {"[main]\nmusic_volume = 1.\n", [](ClientSettings&) {}, {}},
        {"[Main]\nmaster_volume = 9\n",
         [](ClientSettings&) {},
         {"section:Main", "unknown.master_volume"}},
        {"[ ]\nx = [1, 2\n", [](ClientSettings&) {}, {"section:", "unknown.x"}},
        {"  [ main ]  # the main block\nlanguage = \"de\" # German\n",
         [](ClientSettings& s) { s.main.language = "de"; },
         {}},
        {"Schema_Version = 7\n[main]\nschema_version = 1\n",
         [](ClientSettings&) {},
         {"root.Schema_Version", "main.schema_version"}},
        {"colour = x\ncolour = y\n", [](ClientSettings&) {}, {"root.colour", "root.colour"}},
        {"[main]\n\"language\" = \"de\"\n", [](ClientSettings&) {}, {"main.\"language\""}},
        {"[main]\naudio_device = \"Desk #1\" # speakers\n",
         [](ClientSettings& s) { s.main.audio_device = "Desk #1"; },
         {}},
        {"[main]\naudio_device = \"a=b\"\n",
         [](ClientSettings& s) { s.main.audio_device = "a=b"; },
         {}},
        {"[graphics]\nresolution = \"1920 x 1080\"\nhud_scale = 0\n[graphics]\nvsync = true\n",
         [](ClientSettings& s) {
             // Spaces around the x are allowed, although the table of faults shows that a capital
             // X is not.
             s.graphics.resolution = {1920, 1080};
             // 0 stands for automatic scaling and is the one value below 1.0 that is accepted.
             s.graphics.hud_scale = 0.0;
             s.graphics.vsync = true;
         },
         {}},
        {"[graphics]\nhud_scale = 4\nshader_quality = \"compatibility\"\nfullscreen_mode = "
         "\"exclusive\"\n",
         [](ClientSettings& s) {
             s.graphics.hud_scale = 4.0;
             s.graphics.shader_quality = ShaderQuality::compatibility;
             // The file uses words where the setting is a bool; "exclusive" is the false side.
             s.graphics.fullscreen_mode = false;
         },
         {}},
        {"[graphics]\nmax_frame_rate = 30\n",
         [](ClientSettings& s) { s.graphics.max_frame_rate = 30; },
         {}},
        {"[graphics]\nmax_frame_rate = 1000\n",
         [](ClientSettings& s) { s.graphics.max_frame_rate = 1000; },
         {}},
        {"[controls.bindings]\nfly = \"keyboard:f\"\njump = \"Mouse:X2\"\n",
         [](ClientSettings& s) {
             // The binding text is read without regard to case, so "Mouse:X2" is button 5. "fly"
             // is no action name, so that line is listed and skipped without its value being used.
             s.controls.set_binding(ControlAction::jump, {InputBindingKind::mouse, 5});
         },
         {"controls.bindings.fly"}},
        {"schema_version = 0001\n", [](ClientSettings&) {}, {}},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        const SettingsLoadResult result = load_text(dir, c.text);
        EXPECT_TRUE(result.loaded) << c.text << ": " << result.error;
        EXPECT_TRUE(result.file_existed);
        EXPECT_EQ(result.error, "");
        // Starts from the defaults, so the comparison also shows that settings not named in the
        // text were left alone.
        ClientSettings want = retail_default_settings();
        c.want(want);
        EXPECT_EQ(result.settings, want) << c.text;
        // Compared as a list, so the order of the lines and the repeats count too.
        EXPECT_EQ(result.ignored_keys, c.ignored) << c.text;
    }
}

TEST(SettingsReader, MissingFileGivesTheCompatibilityShaders) {
    const TempDir dir;
    // The folder is missing as well as the file; both count as a first start and not as an error.
    const SettingsLoadResult result = TomlSettingsStore(dir / "absent" / "settings.toml").load();
    EXPECT_TRUE(result.loaded);
    EXPECT_FALSE(result.file_existed);
    EXPECT_EQ(result.error, "");
    ClientSettings want = retail_default_settings();
    // The one difference from the plain defaults. An empty file that does exist does not get it,
    // as the first row of the table above shows.
    want.graphics.shader_quality = ShaderQuality::compatibility;
    EXPECT_EQ(result.settings, want);

    // An empty path is a mistake by the caller, so it is an error and not treated as a missing
    // file.
    const SettingsLoadResult empty = TomlSettingsStore("").load();
    EXPECT_FALSE(empty.loaded);
    EXPECT_EQ(empty.error, "settings path is empty");
}

TEST(SettingsReader, AFolderAtThePathIsRefused) {
    const TempDir dir;
    const SettingsLoadResult result = TomlSettingsStore(dir.make_dir("settings.toml")).load();
    EXPECT_FALSE(result.loaded);
    // Something is there, so it must not pass for a missing file, which would load without a
    // complaint.
    EXPECT_TRUE(result.file_existed);
    // Only the start of the message is fixed; the reason after it is left open and printed if the
    // check fails.
    EXPECT_TRUE(result.error.starts_with("cannot determine settings file size: ")) << result.error;
    EXPECT_EQ(result.settings, retail_default_settings());
}

TEST(SettingsReader, SafetyLimitsStopReading) {
    const TempDir dir;
    std::string lines = "[main]\nmaster_volume = 0.5\n";
    // Two lines are already there, so counting from 2 makes exactly 4096. The last line end does
    // not start another line; otherwise this text would be refused.
    for (std::size_t i = 2; i < 4096; ++i)
        lines += "# filler\n";
    const SettingsLoadResult at_limit = load_text(dir, lines);
    EXPECT_TRUE(at_limit.loaded) << at_limit.error;
    EXPECT_EQ(at_limit.settings.main.master_volume, 0.5);
    expect_refused(load_text(dir, lines + "\n"), "settings file exceeds the 4096-line safety limit",
                   "4097");

    // Two characters in front and one line end behind leave 1,048,576 - 3 for the filler. It is
    // all one comment line, so the limit on lines plays no part.
    std::string big = "# " + std::string(1'048'576 - 3, 'x') + "\n";
    ASSERT_EQ(big.size(), 1'048'576u);
    EXPECT_TRUE(load_text(dir, big).loaded);
    // A single byte more is refused, even though it is only a space.
    expect_refused(load_text(dir, big + " "), "settings file exceeds the 1 MiB safety limit",
                   "1 MiB + 1");
}

TEST(SettingsReader, InMemoryTextReadsLikeTheFile) {
    // Goes through the reader without a file and has to give the same results and messages. The
    // unknown section is listed although it has no keys.
    const SettingsLoadResult result = read_settings_text("[main]\nlanguage = \"de\"\n[x]\n");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.settings.main.language, "de");
    EXPECT_EQ(result.ignored_keys, std::vector<std::string>{"section:x"});
    EXPECT_EQ(read_settings_text("[]").error, "line 1: malformed section");
}

}  // namespace
}  // namespace quarrion::settings
