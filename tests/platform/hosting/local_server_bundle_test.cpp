// Finding the server bundle in real folders, the UDP port allocation, and the
// checks of a custom map's files.
#include "platform/hosting/local_server_bundle.h"

#include <gtest/gtest.h>

#include "tests/support/fake_local_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

// Writes a complete bundle into the folder, with a shell script as its program. The script body is
// of no interest here, because the tests in this file look for the bundle and start nothing.
void bundle_at(const fs::path& folder) {
    quarrion::testing::write_fake_local_server(folder, "exit 0\n");
}

TEST(LocalServerBundle, FindsTheRootTheServerFolderOrTheNewestDevelopmentBuild) {
    TempDir dir;
    // An empty folder gives no path at all, which is why the result can be tested as a boolean
    // before it is compared with a path.
    EXPECT_FALSE(find_local_server_bundle(dir.path()));
    // Both the root and its server folder hold a whole bundle, so the answer shows an order of
    // preference and not just that one of them was found.
    bundle_at(dir / "root");
    bundle_at(dir / "root" / "server");
    EXPECT_EQ(find_local_server_bundle(dir / "root"), dir / "root");

    bundle_at(dir / "only-server" / "server");
    EXPECT_EQ(find_local_server_bundle(dir / "only-server"), dir / "only-server" / "server");

    // The name serves twice: it names the folder of the case and the part taken out of its bundle.
    // For "maps", the folder dir/maps/server/maps is removed, and the bundle in dir/maps/server no
    // longer counts.
    for (const char* missing : {"maps", "_internal"}) {
        bundle_at(dir / missing / "server");
        fs::remove_all(dir / missing / "server" / missing);
        EXPECT_FALSE(find_local_server_bundle(dir / missing)) << "no " << missing;
    }
    // All three names exist, but Quarrion is a folder here, so a check for mere existence would
    // wrongly accept this bundle.
    fs::create_directories(dir / "folder-program" / "Quarrion");
    fs::create_directories(dir / "folder-program" / "_internal");
    fs::create_directories(dir / "folder-program" / "maps");
    EXPECT_FALSE(find_local_server_bundle(dir / "folder-program"));

    const fs::path dev = dir / "dev";
    const fs::path dist = dev / "dist" / "Quarrion";
    const fs::path release = dev / "release-dist-2026" / "build-7";
    const fs::path local = dev / "local-release" / "a";
    bundle_at(dist);
    bundle_at(release);
    bundle_at(local);
    // The times are set by hand from one base, since three bundles written in quick succession
    // have no dependable order. At first dist and release are equal and local is an hour older;
    // then release moves to one hour after the base, and local to two.
    const auto when = fs::last_write_time(dist / "Quarrion");
    fs::last_write_time(release / "Quarrion", when);
    fs::last_write_time(local / "Quarrion", when - std::chrono::hours(1));
    EXPECT_EQ(find_local_server_bundle(dev), dist) << "equal times: dist, examined first, wins";
    fs::last_write_time(release / "Quarrion", when + std::chrono::hours(1));
    EXPECT_EQ(find_local_server_bundle(dev), release) << "the newest wins";
    fs::last_write_time(local / "Quarrion", when + std::chrono::hours(2));
    EXPECT_EQ(find_local_server_bundle(dev), local);
}

TEST(LocalServerPort, AllocationSkipsTakenPortsAndWrapsAround) {
    const quarrion::testing::HeldUdpPort held;
    // Port 0 would mean that nothing is held. The allocation below would then be refused for its
    // argument instead of being made to skip a taken port.
    ASSERT_NE(held.port(), 0);
    // The old text shows that a successful call clears the error and does not merely leave it
    // alone.
    std::string error = "stale";
    const std::uint16_t port = allocate_local_server_port(held.port(), error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(port, 0);
    EXPECT_NE(port, held.port());
    // Binding the answer proves that it is free, and also that the allocator has not kept it bound
    // itself.
    const quarrion::testing::HeldUdpPort allocated(port);
    EXPECT_EQ(allocated.port(), port) << "the port allocated is free";

    // The probe is a setting outside this test's objects, so it is put back below. The check
    // between is an EXPECT, which lets the test go on to that line even when it fails.
    set_local_server_port_probe(LocalServerPortProbe::loopback);
    EXPECT_NE(allocate_local_server_port(held.port(), error), held.port())
        << "a port held on every interface is taken on the loopback address too";
    set_local_server_port_probe(LocalServerPortProbe::any_interface);

    const quarrion::testing::HeldUdpPort top(65'535);
    // Another program may hold 65535 already. The wrap is then not tested, instead of failing for
    // a reason outside this code.
    if (top.port() == 65'535) {
        // The preferred port is the last one and is held, so the search has to step past the
        // 16-bit range. It must reach 1 and not 0, which is the answer for a refusal.
        const std::uint16_t wrapped = allocate_local_server_port(65'535, error);
        EXPECT_GE(wrapped, 1);
        EXPECT_LT(wrapped, 65'535) << "after 65535 the search starts again at 1";
    }
    EXPECT_EQ(allocate_local_server_port(0, error), 0);
    EXPECT_EQ(error, "preferred local-server port must be between 1 and 65535");
}

TEST(LocalServerCustomMap, AcceptsOneMapTextAndSidecarNamedAfterTheStem) {
    TempDir dir;
    for (const char* name : {"Fort.vxl", "Fort.TXT", "Fort.ugc", "Fort.png", "Fort.doc", "fort.vxl",
                             "Fort.txt", "My Fort-\xC3\xA9.vxl"})
        dir.write(name, "x");
    // The link leads to a good regular file, so the refusal in the table comes from its being a
    // link.
    fs::create_symlink(dir / "Fort.vxl", dir / "Linked.vxl");
    // Turns names into paths in the temporary folder and keeps their order and repeats, which the
    // duplicate cases need.
    const auto at = [&](std::initializer_list<const char*> names) {
        std::vector<fs::path> files;
        for (const char* name : names)
            files.push_back(dir / name);
        return files;
    };
    const std::string missing = "custom map file is missing or not a regular file: ";
    struct Case {
        const char* name;
        std::string stem;
        std::vector<fs::path> files;
        std::string answer;
    };
    // An empty answer means accepted. The bad names come with no files and still get the name's
    // message, so the name is judged before the number of files. Two files get the message that
    // mentions the optional .png, while three without a .ugc get the shorter one. The NUL case
    // gives its length, 7, because the literal would otherwise end at "Fort", a good name. The
    // last case passes the name check and fails on its single file.
    const Case cases[] = {
        {"any extension case", "Fort", at({"Fort.vxl", "Fort.TXT", "Fort.ugc"}), ""},
        {"with a preview", "Fort", at({"Fort.png", "Fort.vxl", "Fort.TXT", "Fort.ugc"}), ""},
        {"the stem's case counts", "Fort", at({"fort.vxl", "Fort.TXT", "Fort.ugc"}),
         "custom map file does not belong to Fort"},
        {"two maps", "Fort", at({"Fort.vxl", "Fort.vxl", "Fort.TXT", "Fort.ugc"}),
         "duplicate custom map file type: .vxl"},
        {"two texts in two cases", "Fort", at({"Fort.vxl", "Fort.TXT", "Fort.txt", "Fort.ugc"}),
         "duplicate custom map file type: .txt"},
        {"no sidecar", "Fort", at({"Fort.vxl", "Fort.TXT", "Fort.png"}),
         "a custom map needs its .vxl, .txt and .ugc files"},
        {"two files", "Fort", at({"Fort.vxl", "Fort.TXT"}),
         "a custom map needs its .vxl, .txt and .ugc files (and optional .png)"},
        {"another type", "Fort", at({"Fort.vxl", "Fort.TXT", "Fort.doc"}),
         "unexpected custom map file type: Fort.doc"},
        {"a missing file", "Fort", at({"Fort.vxl", "Fort.TXT", "Fort.gone"}),
         missing + (dir / "Fort.gone").generic_string()},
        {"a link", "Linked", at({"Linked.vxl", "Fort.TXT", "Fort.ugc"}),
         missing + (dir / "Linked.vxl").generic_string()},
        {"a dot in the stem", "For.t", at({"Fort.vxl", "Fort.TXT", "Fort.ugc"}),
         "the custom map name is not a plain file stem"},
        {"a slash", "a/b", {}, "the custom map name is not a plain file stem"},
        {"a colon", "a:b", {}, "the custom map name is not a plain file stem"},
        {"a backslash", "a\\b", {}, "the custom map name is not a plain file stem"},
        {"a control byte", "a\x01", {}, "the custom map name is not a plain file stem"},
        {"a NUL byte",
         std::string("Fort\0/x", 7),
         {},
         "the custom map name is not a plain file stem"},
        {"a parent step", "..", {}, "the custom map name is not a plain file stem"},
        {"a name past the bound",
         std::string(513, 'F'),
         {},
         "the custom map name is not a plain file stem"},
        {"a space, a hyphen and UTF-8", "My Fort-\xC3\xA9", at({"My Fort-\xC3\xA9.vxl"}),
         "a custom map needs its .vxl, .txt and .ugc files (and optional .png)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validate_custom_map_files(c.stem, c.files), c.answer) << c.name;
}

}  // namespace
}  // namespace quarrion::platform
