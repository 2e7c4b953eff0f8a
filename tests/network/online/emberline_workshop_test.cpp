// Map publishing on generated projects in a temporary folder: the project
// reading and its refusals, the receipt's exact bytes and its refusals, and
// the exchange with the loopback archive and blob store, with resumption and
// the swapped-link, blob-origin and title refusals.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_workshop_project.h"
#include "network/online/emberline_workshop_result.h"
#include "network/online/workshop_receipt.h"
#include "tests/network/online/identity_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/killed_writer.h"
#include "updater/codecs/sha256.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t june_2024_unix = 1'717'200'000;  // 2024-06-01T00:00:00Z
// The same moment on libstdc++'s file clock, which counts nanoseconds from 2174-01-01:
// 1,717,200,000 - 6,437,664,000 = -4,720,464,000 seconds, times 10^9. A standard library with
// another file clock epoch would give a different number.
constexpr const char* june_2024_ticks = "-4720464000000000000";
// Used both in the service's configuration and in the scripted archive's answers, so the two must
// stay equal for an upload to go ahead.
constexpr const char* test_blob_prefix = "qrtest_blob_token__";  // 19 bytes

// Binary mode keeps the bytes as they are on disk, which the hashes and the exact receipt
// comparison rely on. A file that cannot be opened reads as an empty text.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the file or replaces its contents, following a link if there is one. The stream is a
// temporary, so it is flushed and closed by the end of the statement and the next reader sees the
// whole text.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Sets the access and modification times together. ASSERT_EQ needs a function returning void, and
// a failure leaves only this helper, not the test that called it.
void set_written_at(const fs::path& file, std::int64_t unix_seconds) {
    const timespec times[2] = {{unix_seconds, 0}, {unix_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A saved project "map.ugc" with its map, map text and, when asked, preview.
struct ProjectFolder {
    explicit ProjectFolder(bool preview = true, json sidecar = {{"description", "Cliffs"},
                                                                {"author", "Ann"},
                                                                {"tags", {"ctf", "night"}}}) {
        // The project sits one level below the temporary folder, which lets the tests put files
        // outside the project but still inside the temporary folder.
        root = folder.path() / "maps";
        fs::create_directories(root);
        write_text(root / "map.ugc", sidecar.dump());
        std::string error;
        world::VxlMap map;
        // Failures are thrown because gtest's ASSERT macros cannot be used in a constructor.
        if (!map.save_file(root / "map.vxl", error)) throw std::runtime_error(error);
        write_text(root / "map.txt", "name = Cliffs\n");
        if (preview) {
            // Only the first pixel is given; the other 45 of the 48 bytes are zero. The 12 passed
            // to the writer is the row length in bytes, 4 pixels of 3 bytes.
            const std::uint8_t pixels[4 * 4 * 3] = {200, 10, 10};
            if (stbi_write_png((root / "map.png").c_str(), 4, 4, 3, pixels, 12) == 0)
                throw std::runtime_error("png");
        }
        // Runs after all the writes, since each write would move the modification time again. The
        // existence check covers projects made without a preview.
        for (const char* name : {"map.ugc", "map.vxl", "map.txt", "map.png"})
            if (fs::exists(root / name)) set_written_at(root / name, june_2024_unix);
    }
    // Hashes the file as it is on disk at the time of the call, independently of the bytes the
    // project reader returned.
    std::string sha(const char* name) const { return updater::sha256_hex(read_text(root / name)); }
    std::uint64_t size(const char* name) const { return fs::file_size(root / name); }

    testing::TempDir folder;
    fs::path root;
};

// Gives the text of the exception that reading the project throws, or an empty text when it
// succeeds, so refusals and successes can share one table. The project that was read is dropped.
std::string project_error(const fs::path& root, const std::string& identifier,
                          const WorkshopReadHook& hook = {}) {
    try {
        read_emberline_workshop_project(root, identifier, hook);
        return "";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

TEST(EmberlineWorkshopProject, ReadsFilesInOrderWithTheirFacts) {
    for (const bool preview : {false, true}) {
        ProjectFolder project(preview);
        const EmberlineWorkshopProject read =
            read_emberline_workshop_project(project.root, "map.ugc");
        ASSERT_EQ(read.files.size(), preview ? 4u : 3u);
        // The three arrays run in parallel in the expected file order. The preview comes last, so
        // a project without one simply uses the first three entries of each.
        const char* names[] = {"map.ugc", "map.vxl", "map.txt", "map.png"};
        const char* roles[] = {"metadata", "map", "metadata", "preview"};
        const char* types[] = {"application/octet-stream", "application/octet-stream", "text/plain",
                               "image/png"};
        for (std::size_t i = 0; i < read.files.size(); ++i) {
            EXPECT_EQ(read.files[i].filename, names[i]);
            EXPECT_EQ(read.files[i].role, roles[i]);
            EXPECT_EQ(read.files[i].content_type, types[i]);
            EXPECT_EQ(read.files[i].sha256, project.sha(names[i]));
            EXPECT_EQ(read.files[i].bytes.size(), project.size(names[i]));
            EXPECT_EQ(read.files[i].modified_ticks, june_2024_ticks);
        }
        EXPECT_EQ(read.description, "Cliffs");
        EXPECT_EQ(read.author, "Ann");
        EXPECT_EQ(read.tags, (std::vector<std::string>{"ctf", "night"}));
    }
}

TEST(EmberlineWorkshopProject, SidecarFieldsTakeTheirRules) {
    // 19 entries in all: a tag of 33 bytes, a number, "a", an empty one and t0 to t14. The first
    // two are skipped, which leaves 17, and the cap keeps 12: "a", "" and t0 to t9.
    json tags = json::array({std::string(33, 't'), 5, "a", ""});
    for (int i = 0; i < 15; ++i)
        tags.push_back("t" + std::to_string(i));
    struct Case {
        json sidecar;
        std::string description;
        std::size_t tags;
        std::string error;  // a fragment of the thrown text
    };
    // An empty description counts as missing and tags that are not a list are ignored, but a
    // description of the wrong type, or a sidecar that is not an object, fails with nlohmann's
    // type_error. A description of 16,000 bytes passes and one of 16,001 is refused.
    const Case cases[] = {
        {json::object(), "Undescribed UGC", 0, ""},
        {{{"description", ""}, {"tags", "ctf"}}, "Undescribed UGC", 0, ""},
        {{{"tags", tags}}, "Undescribed UGC", 12, ""},
        {{{"description", std::string(16'000, 'd')}}, std::string(16'000, 'd'), 0, ""},
        {{{"description", std::string(16'001, 'd')}}, "", 0, "exceeds the archive limit"},
        {{{"author", std::string(129, 'a')}}, "", 0, "exceeds the archive limit"},
        {{{"description", 5}}, "", 0, "type_error"},
        {json::array(), "", 0, "type_error"},
    };
    for (const Case& c : cases) {
        ProjectFolder project(false, c.sidecar);
        const std::string error = project_error(project.root, "map.ugc");
        // A case with an error fragment ends here; reading its project again below would throw and
        // fail the test.
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.sidecar.dump() << ": " << error;
            continue;
        }
        ASSERT_EQ(error, "") << c.sidecar.dump();
        const EmberlineWorkshopProject read =
            read_emberline_workshop_project(project.root, "map.ugc");
        EXPECT_EQ(read.description, c.description);
        ASSERT_EQ(read.tags.size(), c.tags);
        // Only the case with the mixed tag list ends with 12 tags, so the count picks it out.
        if (c.tags == 12) {
            EXPECT_EQ(read.tags[0], "a") << "the long and the number are skipped";
            EXPECT_EQ(read.tags[1], "");
            EXPECT_EQ(read.tags[11], "t9");
        }
    }
}

TEST(EmberlineWorkshopProject, RefusesOddIdentifiersAndFiles) {
    const std::string invalid = "Invalid Map Creator project identifier.";
    const std::string links =
        "The project needs regular UGC, VXL and TXT files; links are not publishable.";
    const std::string size = "A project file is empty or exceeds the archive size limit.";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string identifier;
        std::string error;
    };
    // The extension takes four bytes, so 177 letters make 181 bytes and 176 make 180. The 180-byte
    // name is valid but no such file exists, and it fails one step later with the message that
    // missing files, links and folders share.
    const Case cases[] = {
        {"no extension", {}, "map", invalid},
        {"folder part", {}, "sub/map.ugc", invalid},
        {"181 bytes", {}, std::string(177, 'm') + ".ugc", invalid},
        {"180 bytes passes the identifier check", {}, std::string(176, 'm') + ".ugc", links},
        {"linked map",
         [](const fs::path& root) {
             // The link leads to the project's own valid map, so it is refused for being a link
             // and not for its contents.
             fs::rename(root / "map.vxl", root / "real.vxl");
             fs::create_symlink(root / "real.vxl", root / "map.vxl");
         },
         "map.ugc", links},
        {"preview folder",
         [](const fs::path& root) {
             // The preview is optional, as the test above shows, but once something has its name
             // it must be a regular file.
             fs::remove(root / "map.png");
             fs::create_directory(root / "map.png");
         },
         "map.ugc", links},
        {"missing text", [](const fs::path& root) { fs::remove(root / "map.txt"); }, "map.ugc",
         links},
        {"empty text", [](const fs::path& root) { write_text(root / "map.txt", ""); }, "map.ugc",
         size},
        {"sidecar of 1 MiB",
         [](const fs::path& root) {
             // Two bytes of JSON and 1,048,574 spaces make exactly 1,048,576 bytes, the largest
             // sidecar accepted. The next case adds one byte and is refused by size.
             write_text(root / "map.ugc", "{}" + std::string((1u << 20) - 2, ' '));
         },
         "map.ugc", ""},
        {"sidecar over 1 MiB",
         [](const fs::path& root) {
             write_text(root / "map.ugc", "{}" + std::string((1u << 20) - 1, ' '));
         },
         "map.ugc", size},
        {"sidecar of 1 MiB nested past the JSON limit",
         [](const fs::path& root) {
             // 524,288 opening and as many closing brackets fill exactly 1 MiB, so the size check
             // passes and the nesting limit has to stop the parse. The 129th bracket, at offset
             // 128 counted from zero, is the first one past 128 levels.
             write_text(root / "map.ugc", std::string(1u << 19, '[') + std::string(1u << 19, ']'));
         },
         "map.ugc",
         "The project's sidecar is not valid JSON: parse error at byte 128: nesting deeper than "
         "128 levels"},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh project, because the changes are destructive.
        ProjectFolder project;
        if (c.change) c.change(project.root);
        EXPECT_EQ(project_error(project.root, c.identifier), c.error) << c.name;
    }
}

TEST(EmberlineWorkshopProject, AFileChangedAfterItsStatusIsRefused) {
    const std::string changed =
        "The project changed while preparing publication. Save it and retry.";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"swapped for a link outside",
         [](const fs::path& file) {
             // Two levels up from the file is the temporary folder, outside the project root.
             // Without a refusal, the text of this file would be read as part of the project.
             const fs::path outside = file.parent_path().parent_path() / "secret.txt";
             write_text(outside, "private");
             fs::remove(file);
             fs::create_symlink(outside, file);
         }},
        {"replaced by another file",
         [](const fs::path& file) {
             // The rename puts another regular file under the same name, so looking for links
             // alone would not notice the swap.
             write_text(file.string() + ".new", "other bytes");
             fs::rename(file.string() + ".new", file);
         }},
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
    };
    for (const Case& c : cases) {
        ProjectFolder project;
        // The hook lets the test act in the middle of the reading. It waits for map.txt, which has
        // passed its check by then, so the refusal has to come from a second look at the file.
        const auto hook = [&](const fs::path& file) {
            if (file.filename() == "map.txt") c.change(file);
        };
        EXPECT_EQ(project_error(project.root, "map.ugc", hook), changed) << c.name;
    }
}

// Hand-made files that exist nowhere on disk, with sizes of 2, 1 and 3 bytes. The role and content
// type stay empty because the receipt does not record them, and one name has a non-ASCII letter to
// show that it is written as plain UTF-8.
EmberlineWorkshopProject receipt_project() {
    EmberlineWorkshopProject project;
    project.files.push_back({"map.ugc", "", "", std::string(64, 'a'), "-5", {1, 2}});
    project.files.push_back({"map.vxl", "", "", std::string(64, 'b'), june_2024_ticks, {3}});
    project.files.push_back({"mäp.txt", "", "", std::string(64, 'c'), "7", {4, 5, 6}});
    return project;
}

TEST(WorkshopReceipt, WritesTheExactDocument) {
    testing::TempDir folder;
    ASSERT_TRUE(save_workshop_receipt(folder.path(), "map.ugc", receipt_project(),
                                      "https://x.test/workshop/é"));
    // The comparison is byte for byte, so it fixes the layout too: keys in alphabetical order,
    // two-space indentation, non-ASCII text unescaped and no line break at the end. Ticks are
    // texts and sizes are numbers.
    const std::string expected = std::string(R"({
  "files": [
    {
      "filename": "map.ugc",
      "modified_ticks": "-5",
      "sha256": ")") + std::string(64, 'a') +
                                 R"(",
      "size": 2
    },
    {
      "filename": "map.vxl",
      "modified_ticks": "-4720464000000000000",
      "sha256": ")" + std::string(64, 'b') +
                                 R"(",
      "size": 1
    },
    {
      "filename": "mäp.txt",
      "modified_ticks": "7",
      "sha256": ")" + std::string(64, 'c') +
                                 R"(",
      "size": 3
    }
  ],
  "url": "https://x.test/workshop/é",
  "version": 1
})";
    EXPECT_EQ(read_text(folder.path() / "map.ugc.publication.json"), expected);
    // Counts the entries of the folder. The project's files were never written there, so the
    // receipt must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1)
        << "no temporary is left";
}

TEST(WorkshopReceipt, RefusalsLeaveTheEarlierReceipt) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path&)> prepare;  // returns the folder to write into
    };
    // In each case the save must fail without touching what is there. The number 77 passed below
    // fixes the name of the temporary, which lets the first two cases occupy it beforehand.
    const Case cases[] = {
        {"stale temporary",
         [](const fs::path& root) {
             write_text(root / "map.ugc.publication.json.77.tmp", "stale");
             return root;
         }},
        {"temporary is a link",
         [](const fs::path& root) {
             // The link's target does not exist. A writer that followed the link would create
             // "elsewhere", which the last check of the loop looks for.
             fs::create_symlink(root / "elsewhere", root / "map.ugc.publication.json.77.tmp");
             return root;
         }},
        {"receipt is a link",
         [](const fs::path& root) {
             // The real receipt is moved to kept.json and replaced by a link to target.json. Both
             // hold "old", so the checks below notice a write through the link as well as a change
             // to the moved file.
             write_text(root / "target.json", "old");
             fs::rename(root / "map.ugc.publication.json", root / "kept.json");
             fs::create_symlink(root / "target.json", root / "map.ugc.publication.json");
             return root;
         }},
        {"folder removed", [](const fs::path& root) { return root / "gone"; }},
    };
    for (const Case& c : cases) {
        testing::TempDir folder;
        write_text(folder.path() / "map.ugc.publication.json", "old");
        const fs::path into = c.prepare(folder.path());
        EXPECT_FALSE(save_workshop_receipt(into, "map.ugc", receipt_project(), "u", 77)) << c.name;
        // Not every case has all three files, so only those present are read. In the linked case
        // the receipt's own name reads through to target.json.
        for (const char* name : {"map.ugc.publication.json", "target.json", "kept.json"})
            if (fs::exists(folder.path() / name)) {
                EXPECT_EQ(read_text(folder.path() / name), "old") << c.name << ": " << name;
            }
        EXPECT_FALSE(fs::exists(folder.path() / "elsewhere")) << c.name;
    }
}

TEST(WorkshopReceipt, AFullDiskOrAKilledSaveLeavesTheEarlierReceiptOrTheNewOneWhole) {
    const std::string old_receipt = "{\"version\": 0}";
    {
        SCOPED_TRACE("a full disk");
        testing::FullDisk disk;
        // The earlier receipt has to be written before the disk is filled, as there would be no
        // room for it afterwards.
        write_text(disk / "map.ugc.publication.json", old_receipt);
        disk.fill();
        EXPECT_FALSE(save_workshop_receipt(disk.path(), "map.ugc", receipt_project(), "u"));
        disk.release();
        EXPECT_EQ(read_text(disk / "map.ugc.publication.json"), old_receipt);
        // A failed save must also remove its half-written temporary.
        for (const auto& entry : fs::directory_iterator(disk.path()))
            EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
    testing::TempDir folder;
    const fs::path receipt = folder / "map.ugc.publication.json";
    // An undisturbed save of the same project supplies the reference. The document depends only on
    // its input, so a finished save in the killed runs must leave exactly these bytes.
    ASSERT_TRUE(save_workshop_receipt(folder.path(), "map.ugc", receipt_project(), "u"));
    const std::string new_receipt = read_text(receipt);
    // The first function puts the old receipt back, so that one run's result does not carry over
    // into the next; the second is the save to be killed. The name prefix is that of the receipt's
    // temporaries.
    for (const testing::KilledWrite& killed : testing::kill_replacing_writer(
             receipt, "map.ugc.publication.json.", [&] { write_text(receipt, old_receipt); },
             [&] {
                 (void)save_workshop_receipt(folder.path(), "map.ugc", receipt_project(), "u");
             })) {
        SCOPED_TRACE(killed.when);
        ASSERT_EQ(killed.error, "");
        // Some runs allow only the new receipt. In the others both are right, depending on whether
        // the kill came before or after the replacement, but a mixture or a partial document is
        // not.
        if (killed.only_new) {
            EXPECT_EQ(killed.left, new_receipt);
        }
        EXPECT_TRUE(killed.left == old_receipt || killed.left == new_receipt) << killed.left;
    }
}

// Publishes a real project folder through a signed-in service, with the archive and the blob store
// both played by one loopback server. The tests compare the result, the server's log and the files
// left in the project folder.
class WorkshopPublish : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    // Can be called again within a test to replace the service that SetUp made. The fixture and
    // its request log stay, so tests that count requests take their starting count after this
    // call.
    void start(std::function<void(EmberlineIdentityConfig&)> adjust,
               json archive = {{"script", "workshop"},
                               {"token_prefix", test_blob_prefix},
                               {"path", "/workshop/my-map-2"}},
               json blob = {{"script", "blob"}}) {
        EmberlineIdentityConfig config = fixture.config();
        config.blob_origin = fixture.server.url("");
        config.blob_token_prefix = test_blob_prefix;
        // Runs after the defaults are set, so a case can override the blob origin or token prefix,
        // or install a read hook.
        if (adjust) adjust(config);
        service = std::make_unique<EmberlineIdentityService>(config);
        fixture.sign_in(*service, "tok-publish",
                        {{"/api/workshop/native", archive}, {"/api/blob/", blob}});
    }
    // Returns the logged requests whose path begins with the prefix, in the order they arrived.
    // Uploads carry a query after the path, so a comparison with the whole path would miss them.
    std::vector<json> logged(const std::string& prefix) const {
        std::vector<json> found;
        for (const json& line : fixture.server.requests())
            if (line["path"].get<std::string>().starts_with(prefix)) found.push_back(line);
        return found;
    }
    // Reads the "action" from the body of each archive request. This gives the order of the
    // protocol's steps; uploads go to the blob path and are not in it.
    std::vector<std::string> actions() const {
        std::vector<std::string> found;
        for (const json& line : logged("/api/workshop/native"))
            found.push_back(json::parse(line["body"].get<std::string>())["action"]);
        return found;
    }

    // Members are destroyed in reverse order, so the service goes before the fixture whose server
    // it uses.
    testing::IdentityFixture fixture;
    std::unique_ptr<EmberlineIdentityService> service;
    ProjectFolder project;
};

TEST_F(WorkshopPublish, ADroppedUploadResumesAndLeavesItsReceipt) {
    // "drop_upload" 2 makes the second upload fail, that of map.vxl, so the first attempt ends
    // with one file stored.
    start({},
          {{"script", "workshop"},
           {"token_prefix", test_blob_prefix},
           {"path", "/workshop/my-map-2"}},
          {{"script", "blob"}, {"drop_upload", 2}});
    EmberlineWorkshopResult result =
        service->publish_ugc_project(project.root, "map.ugc", "Cliffs", {});
    EXPECT_EQ(result.message, "The map upload was interrupted. Retry Publish to resume.");
    EXPECT_EQ(result.item_url, "");
    // An interrupted publication must leave no receipt, since a receipt stands for a published
    // page.
    EXPECT_FALSE(fs::exists(project.root / "map.ugc.publication.json"));

    result = service->publish_ugc_project(project.root, "map.ugc", "Cliffs", {});
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.warning, "");
    EXPECT_EQ(result.item_url, service->api_base() + "/workshop/my-map-2");
    // The first five steps are the failed attempt: prepare, then token and verify for map.ugc and
    // for the dropped map.vxl. The retry prepares again; its first token, for map.ugc, has no
    // verify because that file is already held. The other three files each take token and verify,
    // and "complete" comes once, at the end.
    EXPECT_EQ(actions(), (std::vector<std::string>{"prepare", "token", "verify", "token", "verify",
                                                   "prepare", "token", "token", "verify", "token",
                                                   "verify", "token", "verify", "complete"}));
    const std::vector<json> uploads = logged("/api/blob/");
    ASSERT_EQ(uploads.size(), 5u) << "the held first file is not sent again";
    // map.vxl appears twice, for the dropped upload and its repetition: two uploads in the first
    // attempt and three in the second.
    const char* sent[] = {"map.ugc", "map.vxl", "map.vxl", "map.txt", "map.png"};
    const char* sent_types[] = {"application/octet-stream", "application/octet-stream",
                                "application/octet-stream", "text/plain", "image/png"};
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i]["method"], "PUT");
        EXPECT_EQ(uploads[i]["sha256"], project.sha(sent[i])) << sent[i];
        EXPECT_EQ(testing::IdentityFixture::header(uploads[i], "x-api-version"), "12");
        EXPECT_EQ(testing::IdentityFixture::header(uploads[i], "Content-Type"), sent_types[i]);
    }
    // The slash in the pathname is escaped because it is part of a query value.
    EXPECT_NE(uploads[0]["path"].get<std::string>().find("pathname=workshop%2F"),
              std::string::npos);

    // The receipt lists all four files, including map.ugc, which the successful attempt did not
    // send.
    const json receipt = json::parse(read_text(project.root / "map.ugc.publication.json"));
    EXPECT_EQ(receipt["url"], result.item_url);
    ASSERT_EQ(receipt["files"].size(), 4u);
    EXPECT_EQ(receipt["files"][1]["sha256"], project.sha("map.vxl"));
    EXPECT_EQ(receipt["files"][1]["size"], project.size("map.vxl"));
    EXPECT_EQ(receipt["files"][1]["modified_ticks"], june_2024_ticks);
}

TEST_F(WorkshopPublish, AnAlreadyPublishedItemGoesStraightToItsReceipt) {
    start({}, {{"script", "workshop"},
               {"token_prefix", test_blob_prefix},
               {"path", "/workshop/my-map-2"},
               {"published", true}});
    // When the archive's answer to "prepare" says the item is published, no token, upload or
    // "complete" follows. The receipt is still written, from the local files.
    const EmberlineWorkshopResult result =
        service->publish_ugc_project(project.root, "map.ugc", "Cliffs", {});
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.item_url, service->api_base() + "/workshop/my-map-2");
    EXPECT_EQ(actions(), (std::vector<std::string>{"prepare"}));
    EXPECT_TRUE(fs::exists(project.root / "map.ugc.publication.json"));
}

TEST_F(WorkshopPublish, AReceiptThatCannotBeSavedOnAFullDiskIsAWarningBesideThePublishedPage) {
    start({}, {{"script", "workshop"},
               {"token_prefix", test_blob_prefix},
               {"path", "/workshop/my-map-2"},
               {"published", true}});
    testing::FullDisk disk(64 * 1024 * 1024);  // the project's map is a whole map
    const fs::path maps = disk / "maps";
    // The project must be copied before the disk is filled. Publishing then only has to read from
    // the disk until it saves the receipt, which is the one step that fails.
    fs::copy(project.root, maps);
    disk.fill();
    const EmberlineWorkshopResult result =
        service->publish_ugc_project(maps, "map.ugc", "Cliffs", {});
    disk.release();
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.item_url, service->api_base() + "/workshop/my-map-2");
    // The page exists by now, so the lost receipt goes into the warning while the message stays
    // empty. Reporting it as an error would suggest that the map was not published.
    EXPECT_EQ(result.warning,
              "The map was published, but its local publication receipt could not be saved.");
    // The prefix matches both the receipt and its temporaries, so neither may be left behind.
    for (const auto& entry : fs::directory_iterator(maps))
        EXPECT_FALSE(entry.path().filename().native().starts_with("map.ugc.publication"))
            << entry.path();
}

TEST_F(WorkshopPublish, RefusalsBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::function<void(EmberlineIdentityConfig&)> adjust;
        std::string title;
        std::string message;
    };
    std::string accented;
    // 49 letters of two bytes each make 98 bytes. The title is refused although it has fewer than
    // 96 letters, because the limit counts bytes.
    for (int i = 0; i < 49; ++i)
        accented += "\xC3\xA9";
    // The project is shared by all the cases, and the last one turns its map into a link for good.
    // A case added after it would find a damaged project.
    const Case cases[] = {
        {"98-byte title", {}, accented, "The map needs a title of 1–96 characters."},
        {"empty title", {}, "", "The map needs a title of 1–96 characters."},
        {"blob origin over http",
         [](EmberlineIdentityConfig& c) { c.blob_origin = "http://blob.example"; }, "Cliffs",
         "The blob store address must use HTTPS."},
        {"map swapped for a link",
         [this](EmberlineIdentityConfig& c) {
             // The swap happens while the project is being read, after the service has accepted
             // the title and the blob origin. The link leads outside the project, and the refusal
             // must come before any of its bytes are sent.
             c.workshop_read_hook = [this](const fs::path& file) {
                 if (file.filename() != "map.vxl") return;
                 const fs::path outside = project.folder.path() / "secret.vxl";
                 write_text(outside, "private");
                 fs::remove(file);
                 fs::create_symlink(outside, file);
             };
         },
         "Cliffs", "The project changed while preparing publication. Save it and retry."},
    };
    for (const Case& c : cases) {
        start(c.adjust);
        // Counted after start, whose sign-in sends requests of its own.
        const std::size_t before = fixture.server.requests().size();
        const EmberlineWorkshopResult result =
            service->publish_ugc_project(project.root, "map.ugc", c.title, {});
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.item_url, "") << c.name;
        EXPECT_EQ(fixture.server.requests().size(), before) << c.name << ": nothing was sent";
    }
    std::stop_source stopped;
    // The stop is requested before the call. The map is still a link from the last case, so this
    // message also shows that cancellation is noticed before the project's files are judged.
    stopped.request_stop();
    EXPECT_EQ(service->publish_ugc_project(project.root, "map.ugc", "Cliffs", stopped.get_token())
                  .message,
              "Publication cancelled.");

    service->logout();
    // A service that never signs in. It gets the sign-in message and not one about the linked map,
    // so the account is checked before the project is read.
    const std::unique_ptr<EmberlineIdentityService> signed_out = fixture.service();
    EXPECT_EQ(signed_out->publish_ugc_project(project.root, "map.ugc", "Cliffs", {}).message,
              "Sign in to a registered Tindervale account to publish a map.");
}

}  // namespace
}  // namespace quarrion::network
