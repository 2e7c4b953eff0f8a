/*
 * Checks how map names lead to sky domes, ambient sounds and menu entries. A name is first reduced
 * to an identity, which the table of official maps is searched by; a map outside that table can
 * still use a dome of its own name, or else a common fallback. SkydomeConfidence travels with the
 * dome's name and tells how it was found. The scan test joins these parts over two map folders,
 * and the file tests build their trees in a temporary folder.
 */
#include "world/lighting/map_catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quarrion::world {
namespace {

using quarrion::testing::TempDir;

TEST(MapCatalog, NormalisedIdentities) {
    struct Case {
        const char* text;
        const char* key;
    };
    // The identity drops the folder part, with either kind of slash, then the last extension, then
    // whatever is not a letter or digit, and lowers the case. "a.b.c" loses ".c" and then its dot,
    // giving "ab". ".vxl" counts as a bare extension and gives nothing, unlike std::filesystem,
    // where it would be the stem.
    const Case cases[] = {
        {"", ""},
        {"CityOfChicago", "cityofchicago"},
        {"maps/cityofchicago.vxl", "cityofchicago"},
        {"C:\\maps\\City_Of_Chicago.vxl", "cityofchicago"},
        {"maps/", ""},
        {".vxl", ""},
        {"WINTER-VALLEY.VXL", "wintervalley"},
        {"a.b.c", "ab"},
        {"WW2_DockLands.txt", "ww2docklands"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized_map_identity(c.text), c.key) << c.text;
}

TEST(MapCatalog, OfficialEnvironmentsByIdentity) {
    struct Case {
        const char* name;
        const char* map;  // empty: none
    };
    const Case cases[] = {
        {"", ""},
        {"maps/", ""},
        {"WINTER-VALLEY.VXL", "WinterValley"},
        {"/srv/maps/cityofchicago.vxl", "CityOfChicago"},
        {"City_Of_Chicago", "CityOfChicago"},
        {"Alcatraz", "Alcatraz"},
        {"20thCenturyTown", ""},
    };
    for (const Case& c : cases) {
        const auto found = find_official_map_environment(c.name);
        // The entry carries the table's spelling, not the caller's. A missing entry is turned into
        // an empty string so that both outcomes fit one comparison.
        EXPECT_EQ(found ? std::string(found->map_name) : std::string(), c.map) << c.name;
    }
    const auto chicago = find_official_map_environment("CityOfChicago");
    ASSERT_TRUE(chicago);
    EXPECT_EQ(chicago->skydome, "Chicago.txt");
    EXPECT_EQ(chicago->confidence, SkydomeConfidence::Medium);
}

TEST(MapCatalog, AmbienceAndDisplayNames) {
    struct Ambient {
        const char* map;
        const char* skydome;
        const char* ambient;
    };
    // The empty dome leaves the choice to the map's identity, and the Unlisted rows leave it to
    // the dome. When neither is known the result is amb_rural, so a map always has a sound here.
    const Ambient ambients[] = {
        {"Trenches", "Tokyo.txt", "amb_ww_lighter"},
        {"maps/Spooky_Mansion.vxl", "", "amb_zombieisland"},
        {"Unlisted", "WW2_DockLands.txt", "amb_harbour"},
        {"Unlisted", "Secret Base Night.txt", "amb_area51"},
        {"Unlisted", "Unlisted.txt", "amb_rural"},
        {"", "", "amb_rural"},
    };
    for (const Ambient& a : ambients)
        EXPECT_EQ(default_map_ambient(a.map, a.skydome), a.ambient) << a.map << " " << a.skydome;

    struct Display {
        const char* name;
        const char* shown;
    };
    // A space goes in only where a lower-case letter is followed by a capital. In "WW2_DockLands"
    // that is just between k and L; the underscore, the digit and the run of capitals cause no
    // break, and "ABc" stays whole.
    const Display displays[] = {
        {"CityOfChicago", "City Of Chicago"},
        {"WW2_DockLands", "WW2_Dock Lands"},
        {"ww1", "ww1"},
        {"", ""},
        {"aB", "a B"},
        {"ABc", "ABc"},
    };
    for (const Display& d : displays)
        EXPECT_EQ(map_display_name(d.name), d.shown) << d.name;
}

TEST(MapCatalog, DomeExistsProbesOnlyPlainNamesUnderMesh) {
    const TempDir root;
    root.write("mesh/London/London.txt", "{}");
    root.write("mesh/a b/a b.txt", "{}");
    // A folder that bears the definition's name must not count as a dome; only a regular file
    // does.
    root.make_dir("mesh/Folder/Folder.txt");
    // Folders that would let "../outside/outside.txt" resolve to a real file.
    root.write("outside/outside.txt", "{}");
    root.make_dir("outside/outside");
    struct Case {
        const char* skydome;
        bool exists;
    };
    // A dome lives at mesh/<stem>/<stem>.txt, so the stem is used twice in the path. The extension
    // must be ".txt" in exactly this case with a stem before it, and neither kind of slash is
    // accepted.
    const Case cases[] = {
        {"London.txt", true},
        {"a b.txt", true},
        {"London.TXT", false},
        {"txt", false},
        {".txt", false},
        {"Folder.txt", false},
        {"Missing.txt", false},
        {"London", false},
        {"../outside/outside.txt", false},
        {"x/../../outside/outside.txt", false},
        {"..\\outside.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dome_exists(root.path(), c.skydome), c.exists) << c.skydome;
}

TEST(MapCatalog, ResolveMapSkydome) {
    const TempDir root;
    root.write("mesh/London/London.txt", "{}");
    root.write("mesh/Custom/Custom.txt", "{}");
    struct Case {
        const char* map;
        const char* skydome;
        SkydomeConfidence confidence;
    };
    // A listed dome is returned even when it is not installed: BranCastle.txt was never written
    // here, nor was the fallback Classic_B.txt. Custom is in no table but has a dome of its own
    // name. The lower-case cityofchicago gets the fallback, although find_official_map_environment
    // ignores case.
    const Case cases[] = {
        {"London", "London.txt", SkydomeConfidence::High},
        {"SpookyMansion", "BranCastle.txt", SkydomeConfidence::Low},
        {"cityofchicago", "Classic_B.txt", SkydomeConfidence::Unlisted},
        {"Custom", "Custom.txt", SkydomeConfidence::Unlisted},
        {"../mesh/London/London", "Classic_B.txt", SkydomeConfidence::Unlisted},
        {"", "Classic_B.txt", SkydomeConfidence::Unlisted},
    };
    for (const Case& c : cases) {
        // Starting at High makes the Low and Unlisted rows prove that the call writes its output
        // argument.
        SkydomeConfidence confidence = SkydomeConfidence::High;
        EXPECT_EQ(resolve_map_skydome(root.path(), c.map, confidence), c.skydome) << c.map;
        EXPECT_EQ(confidence, c.confidence) << c.map;
    }
}

TEST(MapCatalog, ScanListsBothFoldersSorted) {
    const TempDir top;
    // User maps are read from ../user/maps beside the root, so the root is a subfolder and both
    // trees stay inside the temporary folder.
    const std::filesystem::path root = top / "game";
    top.write("game/maps/London.vxl", "x");
    top.write("game/maps/CityOfChicago.vxl", "x");
    top.write("game/maps/a.vxl", "x");
    // This name is left out for its space, the next for its upper-case extension, and the
    // 65-letter one for its length, while 64 letters still pass. The text file and the folder
    // called Folder.vxl are left out too.
    top.write("game/maps/With Space.vxl", "x");
    top.write("game/maps/Upper.VXL", "x");
    top.write(std::string("game/maps/").append(65, 'm').append(".vxl"), "x");
    top.write(std::string("game/maps/").append(64, 'k').append(".vxl"), "x");
    top.write("game/maps/notes.txt", "x");
    top.make_dir("game/maps/Folder.vxl");
    top.write("game/mesh/London/London.txt", "{}");
    top.write("user/maps/a.vxl", "x");
    top.write("user/maps/My-Map_2.vxl", "x");

    const std::vector<MapCatalogEntry> entries = scan_map_catalog(root);
    std::vector<std::string> shown;
    for (const MapCatalogEntry& e : entries)
        shown.push_back(e.display_name);
    // The order is by byte, so capitals come before small letters. The two maps called "a", one
    // from each folder, are both kept.
    EXPECT_EQ(shown, (std::vector<std::string>{"City Of Chicago", "London", "My-Map_2", "a", "a",
                                               std::string(64, 'k')}));
    const MapCatalogEntry& london = entries[1];
    EXPECT_EQ(london.name, "London");
    EXPECT_EQ(london.skydome, "London.txt");
    EXPECT_EQ(london.skydome_confidence, SkydomeConfidence::High);
    EXPECT_TRUE(london.skydome_installed);
    EXPECT_TRUE(london.has_emissive_palette);
    EXPECT_EQ(london.path, root / "maps" / "London.vxl");
    const MapCatalogEntry& chicago = entries[0];
    // The entry names its dome even though the file is missing; skydome_installed alone tells
    // whether it can be loaded.
    EXPECT_EQ(chicago.skydome, "Chicago.txt");
    EXPECT_FALSE(chicago.skydome_installed);
    EXPECT_TRUE(chicago.has_emissive_palette);
    EXPECT_FALSE(entries[2].has_emissive_palette);
    EXPECT_EQ(entries[2].path, top / "user" / "maps" / "My-Map_2.vxl");

    // A missing folder gives an empty catalogue rather than an error.
    EXPECT_TRUE(scan_map_catalog(top / "nothing" / "missing").empty());
}

}  // namespace
}  // namespace quarrion::world
