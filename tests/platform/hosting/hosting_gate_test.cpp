// The hosting gate over status files the update engine writes, broken and
// oversized ones, and the launcher as a file, a folder or a dangling link.
#include "platform/hosting/hosting_gate.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "updater/installation/update_layout.h"
#include "updater/launch/hosting_status.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

// What stands at the launcher's path in a case. Only a regular file counts as a launcher; a folder
// or a link to nothing is treated like none.
enum class Launcher : std::uint8_t { none, file, folder, dangling_link };

// Uses the updater's own writer, so the gate is tested against text the updater produces. A failed
// write gives an empty string, which the test below refuses before it makes a file of it.
std::string updater_file(updater::HostingState state, const std::string& reason,
                         bool update_available) {
    updater::HostingStatus status;
    status.state = state;
    status.reason = reason;
    status.update_available = update_available;
    std::string error;
    return updater::hosting_status_json(status, error).value_or("");
}

// Expected whenever hosting is refused and no launcher can help, even in cases where the bundle is
// there but needs an update.
constexpr const char* missing_bundle =
    "The complete Quarrion server bundle is missing. Put it in server/ beside QuarrionClient.exe.";

TEST(HostingGate, DecidesFromTheBundleTheUpdatersVerdictAndTheLauncher) {
    using updater::HostingState;
    const std::string required_v2 = updater_file(HostingState::update_required, "v2", true);
    struct Case {
        const char* name;
        bool bundle;
        std::optional<std::string> file;  // none: no file
        Launcher launcher;
        const char* message;  // empty: allowed
    };
    // A file that cannot be used counts as no file: with a bundle, hosting is allowed. The
    // oversized text is valid JSON padded with 65,536 spaces, so nothing but its size can rule it
    // out. The reason appears in brackets only for update_required; "no server" and "x" are left
    // out of the message.
    const Case cases[] = {
        {"bundle, no file", true, std::nullopt, Launcher::none, ""},
        {"bundle ready", true, updater_file(HostingState::ready, "", false), Launcher::none, ""},
        {"bundle, update required with a download", true, required_v2, Launcher::file,
         "Server update required to host (v2). Start QuarrionLauncher.exe to download it."},
        {"bundle, update required, no reason", true,
         updater_file(HostingState::update_required, "", true), Launcher::file,
         "Server update required to host. Start QuarrionLauncher.exe to download it."},
        {"bundle, update required, nothing to download", true,
         updater_file(HostingState::update_required, "v2", false), Launcher::file,
         "Server update required to host (v2). No compatible server is available for download "
         "yet."},
        {"bundle, update required, no launcher", true, required_v2, Launcher::none, missing_bundle},
        {"bundle, update required, the launcher a folder", true, required_v2, Launcher::folder,
         missing_bundle},
        {"bundle, update required, the launcher a dangling link", true, required_v2,
         Launcher::dangling_link, missing_bundle},
        {"a number as the reason discards the file", true,
         R"({"state":"update_required","reason":5,"update_available":true})", Launcher::file, ""},
        {"the verdict in capitals", true, R"({"state":"UPDATE_REQUIRED"})", Launcher::file, ""},
        {"a truncated file", true, R"({"state":"update_required")", Launcher::file, ""},
        {"text after the object", true, R"({"state":"update_required"} x)", Launcher::file, ""},
        {"an oversized file counts as unreadable", true,
         R"({"state":"update_required","update_available":true})" + std::string(65'536, ' '),
         Launcher::file, ""},
        {"no bundle, no launcher", false, std::nullopt, Launcher::none, missing_bundle},
        {"no bundle, no file", false, std::nullopt, Launcher::file,
         "Hosting needs the Quarrion server. Start QuarrionLauncher.exe to download it."},
        {"no bundle, not installed, nothing to download", false,
         updater_file(HostingState::not_installed, "no server", false), Launcher::file,
         "Hosting needs the Quarrion server. No compatible server is available for download "
         "yet."},
        {"no bundle, a download", false, updater_file(HostingState::not_installed, "x", true),
         Launcher::file,
         "Hosting needs the Quarrion server. Start QuarrionLauncher.exe to download it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.file) {
            ASSERT_FALSE(c.file->empty());
            quarrion::testing::write_file(updater::UpdateLayout{dir.path()}.hosting_file(),
                                          *c.file);
        }
        const fs::path launcher = dir / "QuarrionLauncher.exe";
        // An empty file will do, as the gate asks for presence and kind, not content.
        if (c.launcher == Launcher::file) quarrion::testing::write_file(launcher, "");
        if (c.launcher == Launcher::folder) fs::create_directory(launcher);
        // The link's target is never made, so the name is in the folder but following it finds
        // nothing.
        if (c.launcher == Launcher::dangling_link) fs::create_symlink(dir / "gone", launcher);
        const HostingGateResult gate = check_hosting_gate(dir.path(), c.bundle);
        EXPECT_EQ(gate.allowed, std::string(c.message).empty());
        EXPECT_EQ(gate.message, c.message);
    }
}

TEST(HostingGate, TheStatusFileIsReadWholeOrNotAtAll) {
    TempDir dir;
    const fs::path file = updater::UpdateLayout{dir.path()}.hosting_file();
    // The size is above 4,294,967,295, so it would not survive a 32-bit field.
    quarrion::testing::write_file(
        file, R"({"schema":1,"state":"update_required","reason":"r","available_server":"2.1",)"
              R"("download_size":123456789012,"update_available":true})");
    const HostingStatusFile status = read_hosting_status(dir.path());
    EXPECT_EQ(status.state, "update_required");
    EXPECT_EQ(status.reason, "r");
    EXPECT_EQ(status.available_server, "2.1");
    EXPECT_EQ(status.download_size, 123'456'789'012U);
    EXPECT_TRUE(status.update_available);
    // Wrong types and text after the object refuse the file. In the last one the state itself is
    // readable, so an empty state shows that the whole file was dropped and not just the bad part.
    for (const char* broken : {"[]", "null", R"({"download_size":"5"})",
                               R"({"update_available":1})", R"({"state":"x"} // note)"}) {
        quarrion::testing::write_file(file, broken);
        EXPECT_EQ(read_hosting_status(dir.path()).state, "") << broken;
    }
    // Nesting past the JSON readers' depth is refused before it is parsed.
    quarrion::testing::write_file(
        file, R"({"state":"ready","x":)" + std::string(200, '[') + std::string(200, ']') + "}");
    // The brackets are balanced and the state is readable, so only the depth of 200 can be the
    // cause.
    EXPECT_EQ(read_hosting_status(dir.path()).state, "");
}

TEST(HostingGate, ADownloadSizeOutsideAnUnsignedSixtyFourBitNumberDiscardsTheFile) {
    TempDir dir;
    const fs::path file = updater::UpdateLayout{dir.path()}.hosting_file();
    struct Case {
        const char* size;
        bool kept;
        std::uint64_t read;
    };
    // 1e3 is taken since it is a whole number in range, -0.5 is refused rather than cut to 0, and
    // 2^64 is one more than the largest value kept.
    const Case cases[] = {
        {"1e300", false, 0},
        {"-1", false, 0},
        {"-0.5", false, 0},
        {"18446744073709551616", false, 0},  // 2^64, which the parser takes as a double
        {"18446744073709551615", true, 18'446'744'073'709'551'615U},
        {"1e3", true, 1'000},
        {"0", true, 0},
    };
    for (const Case& c : cases) {
        quarrion::testing::write_file(
            file, std::string(R"({"state":"update_required","download_size":)") + c.size + "}");
        const HostingStatusFile status = read_hosting_status(dir.path());
        // The state tells a kept file from a discarded one; the size alone could not, because it
        // is 0 for a discarded file and also for the one that says 0.
        EXPECT_EQ(status.state, c.kept ? "update_required" : "") << c.size;
        EXPECT_EQ(status.download_size, c.read) << c.size;
    }
}

TEST(HostingGate, TheDecisionTakesItsRulesInOrder) {
    HostingStatusFile required;
    required.state = "update_required";
    // The first pair differs only in the bundle: with the last argument true and no launcher, it
    // decides between allowed and blocked.
    EXPECT_EQ(decide_hosting_gate(true, {}, false, true), HostingGateDecision::allowed);
    EXPECT_EQ(decide_hosting_gate(false, {}, false, true), HostingGateDecision::blocked);
    EXPECT_EQ(decide_hosting_gate(true, required, false, false),
              HostingGateDecision::bundle_missing);
    // Without a bundle, a default status still gives download_needed, as when no status file
    // exists: lack of a verdict is not taken as lack of a server.
    EXPECT_EQ(decide_hosting_gate(false, {}, true, false), HostingGateDecision::download_needed);
    EXPECT_EQ(decide_hosting_gate(true, required, true, false),
              HostingGateDecision::no_compatible_server);
    // Nothing else changes, so this flag alone turns no_compatible_server into download_needed.
    required.update_available = true;
    EXPECT_EQ(decide_hosting_gate(true, required, true, false),
              HostingGateDecision::download_needed);
}

}  // namespace
}  // namespace quarrion::platform
