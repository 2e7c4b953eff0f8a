/*
 * Tests the map project catalog: scanning a folder into records and warnings, choosing new titles
 * and file names, and deleting a project. Most tests write projects with the fixture, scan once
 * and look records up by sidecar name. Bad entries are expected to cost only themselves a warning,
 * while the rest of the folder is still read. The deletion tests check that a refusal leaves the
 * project's files in place.
 */
#include "frontend/ugc/ugc_project_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/frontend/ugc/ugc_project_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ugc_sidecar;
using testing::write_ugc_project;
using testing::write_ugc_receipt;

// The pointer leads into scan.maps, so the scan must outlive it and must not be a temporary. A
// missing record gives null, which callers assert against before reading fields.
const UgcLocalMapRecord* find_scanned_record(const UgcProjectScan& scan, std::string_view sidecar) {
    const auto found = std::find_if(
        scan.maps.begin(), scan.maps.end(),
        [&](const UgcLocalMapRecord& record) { return record.sidecar_name == sidecar; });
    return found == scan.maps.end() ? nullptr : &*found;
}

TEST(UgcProjectScan, CreatesAMissingFolderAndRefusesAFileInItsPlace) {
    TempDir dir;
    // Two folder levels are missing, so the scan has to create the parent as well. A fresh folder
    // is an empty catalog, not a warning.
    const auto created = scan_ugc_projects(dir / "hosted_ugc/maps");
    EXPECT_TRUE(created.maps.empty());
    EXPECT_TRUE(created.warnings.empty());
    EXPECT_TRUE(fs::is_directory(dir / "hosted_ugc/maps"));

    dir.write("plain", "x");
    EXPECT_EQ(scan_ugc_projects(dir / "plain").warnings,
              std::vector<std::string>{"UGC map catalog is not a directory"});
}

TEST(UgcProjectScan, SkipsBadEntriesWithTheirWarningAndKeepsTheRest) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    write_ugc_project(maps, "good", ugc_sidecar("Good"));
    write_ugc_project(maps, "array", "[1, 2]");
    write_ugc_project(maps, "broken", "{\"title\": ");
    // Twice 524,288 brackets is exactly 1 MiB, so the file passes the size limit and reaches the
    // parser. The nesting limit then has to stop it at byte 128, long before the brackets close.
    write_ugc_project(maps, "deep", std::string(524'288, '[') + std::string(524'288, ']'));
    write_ugc_project(maps, "empty", "");
    // Exactly 1 MiB is read, one byte more refused.
    std::string full = ugc_sidecar("Full");
    // JSON allows trailing spaces, so the padding changes only the size and the title still reads
    // as "Full".
    write_ugc_project(maps, "full", full + std::string(1'048'576 - full.size(), ' '));
    write_ugc_project(maps, "over", full + std::string(1'048'577 - full.size(), ' '));
    // The extension match is case-sensitive: this file yields neither a record nor a warning.
    testing::write_file(maps / "other.UGC", ugc_sidecar("Wrong extension"));
    // The fixture wrote no good.png, so this link dangles. It must still be reported as a link.
    fs::create_symlink(maps / "good.png", maps / "x.png");

    const auto scan = scan_ugc_projects(maps);
    std::vector<std::string> titles;
    for (const auto& record : scan.maps)
        titles.push_back(record.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Full", "Good"}));

    // Sorting a copy lets the checks below use fixed positions whatever order the folder was read
    // in.
    auto warnings = scan.warnings;
    std::sort(warnings.begin(), warnings.end());
    // This has to be an assertion that stops the test, because the lines below index up to 5.
    ASSERT_EQ(warnings.size(), 6u);
    EXPECT_EQ(warnings[0], "array.ugc: root must be an object");
    // Only the start is compared, since the rest of the message is worded by the JSON library.
    EXPECT_TRUE(warnings[1].starts_with("broken.ugc: [json.exception.parse_error")) << warnings[1];
    EXPECT_EQ(warnings[2], "deep.ugc: parse error at byte 128: nesting deeper than 128 levels");
    EXPECT_EQ(warnings[3], "empty.ugc: sidecar is empty or exceeds 1 MiB");
    EXPECT_EQ(warnings[4], "over.ugc: sidecar is empty or exceeds 1 MiB");
    EXPECT_EQ(warnings[5], "x.png: linked projects are not supported");
}

TEST(UgcProjectScan, ReadsTheSidecarFields) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    const std::string long_title(250, 't');
    // 199 bytes, then a two-byte character across the 200-byte cut.
    const std::string split_title = std::string(199, 'a') + "\xC3\xA9";
    struct Case {
        std::string stem;
        nlohmann::json sidecar;
        std::string title;
        std::optional<std::uint8_t> prefab_set;
    };
    // An empty title falls back to the stem, and 250 letters are cut to 200. The split title is
    // 201 bytes, so a cut at 200 would halve its last character; the whole character goes, leaving
    // 199. Cutting through it would make dump() throw on invalid UTF-8. For the prefab set, 5 is
    // kept, while 6, -1 and the string "3" are dropped without losing the record.
    const std::vector<Case> cases{
        {"untitled", {{"title", ""}}, "untitled", std::nullopt},
        {"long", {{"title", long_title}, {"prefab_set", 5}}, std::string(200, 't'), 5},
        {"split", {{"title", split_title}, {"prefab_set", 6}}, std::string(199, 'a'), std::nullopt},
        {"negative", {{"title", "n"}, {"prefab_set", -1}}, "n", std::nullopt},
        {"text_set", {{"title", "s"}, {"prefab_set", "3"}, {"author", 7}}, "s", std::nullopt},
    };
    for (const Case& c : cases)
        write_ugc_project(maps, c.stem, c.sidecar.dump());

    const auto scan = scan_ugc_projects(maps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const auto* record = find_scanned_record(scan, c.stem + ".ugc");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->title, c.title);
        EXPECT_EQ(record->prefab_set, c.prefab_set);
        // Covers both a missing author and the number 7, which is ignored because it is not text.
        EXPECT_EQ(record->author, "");
        // Every cut text can be written back as JSON.
        EXPECT_NO_THROW((void)nlohmann::json(record->title).dump());
    }
}

TEST(UgcProjectScan, ModeStatusesFollowTheModeTableAndTheMapData) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    // Four tags give two modes: "CTF" and "ctf" count as one, and the 65-character tag is dropped.
    // The results follow the mode table, so tdm comes first although CTF is tagged first.
    write_ugc_project(maps, "with_map",
                      ugc_sidecar("A", {"CTF", "tdm", "ctf", std::string(65, 'x')}));
    write_ugc_project(maps, "no_map", ugc_sidecar("B", {"CTF", "tdm"}), {.map_data = false});
    write_ugc_project(maps, "no_tags", ugc_sidecar("C", {}));

    const auto scan = scan_ugc_projects(maps);
    const auto* with_map = find_scanned_record(scan, "with_map.ugc");
    ASSERT_NE(with_map, nullptr);
    ASSERT_EQ(with_map->mode_statuses.size(), 2u);
    EXPECT_EQ(with_map->mode_statuses[0].mode, "tdm");
    EXPECT_EQ(with_map->mode_statuses[1].title_key, "CTF_TITLE");
    EXPECT_TRUE(with_map->has_publishable_mode());

    const auto* no_map = find_scanned_record(scan, "no_map.ugc");
    ASSERT_NE(no_map, nullptr);
    EXPECT_EQ(no_map->state, UgcLocalMapState::cannot_be_published);
    // The mode is still listed without map data, but it carries the reason it cannot be published.
    EXPECT_EQ(no_map->mode_statuses[0].blocking_reason, "UGC_MAP_DATA_REQUIRED");
    EXPECT_FALSE(no_map->has_publishable_mode());

    const auto* no_tags = find_scanned_record(scan, "no_tags.ugc");
    ASSERT_NE(no_tags, nullptr);
    // A project without tags still gets one status row, and having map data does not make that row
    // publishable.
    ASSERT_EQ(no_tags->mode_statuses.size(), 1u);
    EXPECT_EQ(no_tags->mode_statuses[0].title_key, "MODE");
    EXPECT_FALSE(no_tags->has_publishable_mode());
}

TEST(UgcProjectScan, AProjectsMapOrPictureLinkedOutOfTheFolderIsNotTaken) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    // The fixture leaves out the map file, so the link made below is the only candidate for it.
    write_ugc_project(maps, "linked", ugc_sidecar("L", {"tdm"}), {.map_data = false});
    const fs::path picture = dir.write("outside/picture.png", "\x89PNG");
    const fs::path map = dir.write("outside/map.vxl", "map bytes");
    fs::create_symlink(picture, maps / "linked.png");
    fs::create_symlink(map, maps / "linked.vxl");

    const auto scan = scan_ugc_projects(maps);
    const auto* linked = find_scanned_record(scan, "linked.ugc");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->preview_path, "") << "the picture outside is not shown";
    // The linked map counts as no map data, giving the same state as a project whose map file is
    // missing.
    EXPECT_EQ(linked->state, UgcLocalMapState::cannot_be_published);
    EXPECT_FALSE(linked->has_publishable_mode()) << "the map outside is not the project's";
}

TEST(UgcProjectScan, PublicationStateFromHandleAndReceipt) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    // Adds the title and tag that the cases share. Passing {} gives a JSON null, which turns into
    // an object when the first key is assigned.
    const auto sidecar = [](nlohmann::json extra) {
        extra["title"] = "t";
        extra["tags"] = {"tdm"};
        return extra.dump();
    };
    // This is the largest unsigned 64-bit value, and the scan is expected to treat it as having no
    // handle.
    write_ugc_project(maps, "no_handle", sidecar({{"zhq_ugc_handle", 18446744073709551615ull}}));
    write_ugc_project(maps, "changed",
                      sidecar({{"zhq_ugc_handle", 7}, {"modified_since_publish", true}}));
    write_ugc_project(maps, "handle", sidecar({{"zhq_ugc_handle", 7}}));
    write_ugc_project(maps, "receipt", sidecar({}));
    write_ugc_receipt(maps, "receipt", {"receipt.ugc", "receipt.vxl", "receipt.txt"});
    write_ugc_project(maps, "preview_added", sidecar({}));
    write_ugc_receipt(maps, "preview_added",
                      {"preview_added.ugc", "preview_added.vxl", "preview_added.txt"});
    // Written after the receipt, so the picture is a project file the receipt does not list, and
    // the project counts as changed.
    testing::write_file(maps / "preview_added.png", "\x89PNG\r\n\x1a\n");
    write_ugc_project(maps, "resized", sidecar({}));
    write_ugc_receipt(maps, "resized", {"resized.ugc", "resized.vxl", "resized.txt"});
    // The text grows from 8 to 17 bytes, so the size in the receipt no longer fits, whatever the
    // clock's resolution.
    testing::write_file(maps / "resized.txt", "a longer map text");
    write_ugc_project(maps, "two", sidecar({}));
    // The next three receipts are not accepted as proof of publication: this one lacks the text
    // file, "twice" names the map twice in its place, and "foreign" names another project's text.
    // Each falls back to unpublished, not to changed.
    write_ugc_receipt(maps, "two", {"two.ugc", "two.vxl"});
    write_ugc_project(maps, "twice", sidecar({}));
    write_ugc_receipt(maps, "twice", {"twice.ugc", "twice.vxl", "twice.vxl"});
    write_ugc_project(maps, "foreign", sidecar({}));
    // receipt.txt has to exist by now, because the fixture reads its size and time.
    write_ugc_receipt(maps, "foreign", {"foreign.ugc", "foreign.vxl", "receipt.txt"});
    write_ugc_project(maps, "unmapped", sidecar({{"zhq_ugc_handle", 7}}), {.map_data = false});
    // The map file exists only long enough for the receipt to measure it. Once it is removed, the
    // missing map data must outweigh both the handle and the receipt.
    testing::write_file(maps / "unmapped.vxl", "x");
    write_ugc_receipt(maps, "unmapped", {"unmapped.ugc", "unmapped.vxl", "unmapped.txt"});
    fs::remove(maps / "unmapped.vxl");

    const std::vector<std::pair<std::string, UgcLocalMapState>> expected{
        {"no_handle", UgcLocalMapState::unpublished},
        {"changed", UgcLocalMapState::changed_since_publish},
        {"handle", UgcLocalMapState::published},
        {"receipt", UgcLocalMapState::published},
        {"preview_added", UgcLocalMapState::changed_since_publish},
        {"resized", UgcLocalMapState::changed_since_publish},
        {"two", UgcLocalMapState::unpublished},
        {"twice", UgcLocalMapState::unpublished},
        {"foreign", UgcLocalMapState::unpublished},
        {"unmapped", UgcLocalMapState::cannot_be_published},
    };
    const auto scan = scan_ugc_projects(maps);
    // Receipts that are turned down do not add a warning.
    EXPECT_TRUE(scan.warnings.empty());
    for (const auto& [stem, state] : expected) {
        SCOPED_TRACE(stem);
        const auto* record = find_scanned_record(scan, stem + ".ugc");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->state, state);
    }
}

TEST(UgcProjectScan, StopsAtFourThousandNinetySixRecords) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    fs::create_directories(maps);
    // One file more than the limit, so the scan has to drop exactly one.
    for (int i = 0; i < 4'097; ++i)
        testing::write_file(maps / ("m" + std::to_string(i) + ".ugc"), "{}");
    EXPECT_EQ(scan_ugc_projects(maps).maps.size(), 4'096u);
}

TEST(UgcProjectNames, TitlesFilenamesAndStems) {
    // Titles are compared by case, so "map" does not block "Map". With "Map" and "Map-1" taken,
    // the next suffix is 2.
    const std::vector<std::string> map_and_map1{"Map", "Map-1"};
    const std::vector<std::string> lower_map{"map"};
    EXPECT_EQ(generate_ugc_map_title("Map", map_and_map1), "Map-2");
    EXPECT_EQ(generate_ugc_map_title("Map", lower_map), "Map");
    EXPECT_EQ(generate_ugc_map_title("Map", {}), "Map");

    // File names ignore case and go one above the highest number in use, so "custommap_2" alone
    // gives 3 although 1 is free. The bare "Custommap" counts as number 1, and unrelated stems
    // have no effect.
    const std::vector<std::pair<std::vector<std::string>, std::string>> filenames{
        {{}, "Custommap_1"},
        {{"Desert"}, "Custommap_1"},
        {{"Custommap_1"}, "Custommap_2"},
        {{"custommap_2"}, "Custommap_3"},
        {{"Custommap"}, "Custommap_2"},
    };
    for (const auto& [stems, name] : filenames)
        EXPECT_EQ(generate_ugc_map_filename(stems), name);

    TempDir dir;
    // The three files of "a" fold into one stem and the dot file is skipped. README comes first
    // because capitals sort before lower-case letters.
    for (const char* name : {"a.ugc", "a.vxl", "a.ugc.publication.json", ".hidden", "README"})
        dir.write(name, "x");
    EXPECT_EQ(list_ugc_map_stems(dir.path()), (std::vector<std::string>{"README", "a"}));
}

TEST(UgcProjectDelete, RefusesBadIdentifiersAndLinksRemovingNothing) {
    TempDir dir;
    const fs::path maps = dir / "maps";
    std::string error;
    // The maps folder has not been created yet, so these are refused on the name alone. The
    // explicit length 11 keeps the NUL and the ".ugc" ending behind it, which a check of the
    // ending alone would accept.
    for (const std::string& identifier :
         {std::string("../x.ugc"), std::string("x.vxl"), std::string("a/b.ugc"),
          std::string("a\\b.ugc"), std::string(), std::string(".ugc/.."), std::string(".."),
          std::string("/tmp/x.ugc"), std::string("x\0/../y.ugc", 11),
          std::string(300, 'x') + ".ugc"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(delete_ugc_project(maps, identifier, error));
        EXPECT_EQ(error, "invalid UGC project identifier");
    }

    write_ugc_project(maps, "linked", ugc_sidecar("L"));
    write_ugc_receipt(maps, "linked", {"linked.ugc", "linked.vxl", "linked.txt"});
    dir.write("outside.png", "not the project's");
    // Only the picture is a link. The regular files beside it must all survive, so the check has
    // to cover the whole project before the first removal.
    fs::create_symlink(dir / "outside.png", maps / "linked.png");
    EXPECT_FALSE(delete_ugc_project(maps, "linked.ugc", error));
    EXPECT_EQ(error, "UGC project contains a symlink");
    for (const char* name :
         {"linked.ugc", "linked.vxl", "linked.txt", "linked.ugc.publication.json"})
        EXPECT_TRUE(fs::exists(maps / name)) << name;
    EXPECT_EQ(testing::read_file(dir / "outside.png"), "not the project's");

    write_ugc_project(maps, "gone", ugc_sidecar("G"));
    // The map and text files stay behind, which is why "gone" still appears among the stems at the
    // end.
    fs::remove(maps / "gone.ugc");
    EXPECT_FALSE(delete_ugc_project(maps, "gone.ugc", error));
    EXPECT_EQ(error, "UGC sidecar does not exist or is not a regular file");

    // A folder where a project file belongs stops the delete before any file
    // goes, and every later try says the same.
    write_ugc_project(maps, "blocked", ugc_sidecar("B"));
    fs::remove(maps / "blocked.txt");
    // The inner folder makes blocked.txt a directory that is not empty, so a plain remove would
    // fail on it.
    fs::create_directories(maps / "blocked.txt/inner");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(delete_ugc_project(maps, "blocked.ugc", error));
        EXPECT_EQ(error, "cannot delete UGC project: blocked.txt is not a regular file");
        EXPECT_TRUE(fs::exists(maps / "blocked.vxl"));
        EXPECT_TRUE(fs::exists(maps / "blocked.ugc"));
        EXPECT_TRUE(fs::is_directory(maps / "blocked.txt/inner"));
    }
    // With the obstacle gone the same project can be deleted, so the refused attempts left it in a
    // usable state.
    fs::remove_all(maps / "blocked.txt");
    EXPECT_TRUE(delete_ugc_project(maps, "blocked.ugc", error)) << error;

    write_ugc_project(maps, "whole", ugc_sidecar("W"), {.preview = true});
    write_ugc_receipt(maps, "whole", {"whole.ugc", "whole.vxl", "whole.txt", "whole.png"});
    EXPECT_TRUE(delete_ugc_project(maps, "whole.ugc", error)) << error;
    EXPECT_TRUE(error.empty());
    // One leftover file of "blocked" or "whole" would bring its stem back into this list, so it
    // shows that the picture and receipt went too.
    EXPECT_EQ(list_ugc_map_stems(maps), (std::vector<std::string>{"gone", "linked"}));
}

}  // namespace
}  // namespace quarrion::frontend
