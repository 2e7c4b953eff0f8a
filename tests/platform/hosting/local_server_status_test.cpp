// The status file a started server writes, counted only for its own
// session, port and mode.
#include "platform/hosting/local_server_status.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::TempDir;

// Each case writes one JSON text to the same path and reads it back with the same session, port
// 27015 and mode tdm. The status word counts when schema version, session, port and mode fit as
// well; a mismatch gives unknown rather than an error.
TEST(LocalServerStatus, CountsOnlyTheFileOfThisSessionPortAndMode) {
    TempDir dir;
    const fs::path session = dir.make_dir("session-1-0");
    // Nothing has been written yet, so a missing file has to read as unknown too.
    EXPECT_EQ(read_local_server_status(session, 27015, "tdm"), LocalServerStatus::unknown);
    // The object stays open here so that cases can append the remaining fields. Cases that alter
    // the schema, session or port spell out the whole object instead.
    const std::string head = R"({"schema_version":1,"session":"session-1-0","port":27015,)";
    struct Case {
        const char* name;
        std::string json;
        LocalServerStatus status;
    };
    // Version 1.0 counts as 1, but a port given as a string is refused. The plain ready object is
    // 57 + 29 = 86 bytes, so the last case adds 4,011 spaces to reach 4,097.
    const Case cases[] = {
        {"ready, with a note", head + R"("mode":"tdm","state":"ready","note":"x"})",
         LocalServerStatus::ready},
        {"starting", head + R"("mode":"tdm","state":"starting"})", LocalServerStatus::starting},
        {"stopping", head + R"("mode":"tdm","state":"stopping"})", LocalServerStatus::stopping},
        {"stopped", head + R"("mode":"tdm","state":"stopped"})", LocalServerStatus::stopped},
        {"failed", head + R"("mode":"tdm","state":"failed"})", LocalServerStatus::failed},
        {"schema 1.0",
         R"({"schema_version":1.0,"session":"session-1-0","port":27015,)"
         R"("mode":"tdm","state":"ready"})",
         LocalServerStatus::ready},
        {"a word in capitals", head + R"("mode":"tdm","state":"READY"})",
         LocalServerStatus::unknown},
        {"another word", head + R"("mode":"tdm","state":"warming"})", LocalServerStatus::unknown},
        {"another mode", head + R"("mode":"ctf","state":"ready"})", LocalServerStatus::unknown},
        {"no mode", head + R"("state":"ready"})", LocalServerStatus::unknown},
        {"schema 2",
         R"({"schema_version":2,"session":"session-1-0","port":27015,)"
         R"("mode":"tdm","state":"ready"})",
         LocalServerStatus::unknown},
        {"the port as text",
         R"({"schema_version":1,"session":"session-1-0","port":"27015",)"
         R"("mode":"tdm","state":"ready"})",
         LocalServerStatus::unknown},
        {"another session",
         R"({"schema_version":1,"session":"session-2-0","port":27015,)"
         R"("mode":"tdm","state":"ready"})",
         LocalServerStatus::unknown},
        {"a comment", head + R"("mode":"tdm","state":"ready"} // done)",
         LocalServerStatus::unknown},
        {"an array", "[1]", LocalServerStatus::unknown},
        {"empty", "", LocalServerStatus::unknown},
        {"4097 bytes", head + R"("mode":"tdm","state":"ready"})" + std::string(4'097 - 86, ' '),
         LocalServerStatus::unknown},
    };
    for (const Case& c : cases) {
        quarrion::testing::write_file(session / "host-status.json", c.json);
        EXPECT_EQ(read_local_server_status(session, 27015, "tdm"), c.status) << c.name;
    }
    // The same 86 bytes with 4,010 spaces make exactly 4,096. Reading ready here shows that the
    // 4,097-byte case fails for its size and not for its trailing spaces.
    const std::string at_limit = head + R"("mode":"tdm","state":"ready"})";
    quarrion::testing::write_file(session / "host-status.json",
                                  at_limit + std::string(4'096 - at_limit.size(), ' '));
    EXPECT_EQ(read_local_server_status(session, 27015, "tdm"), LocalServerStatus::ready)
        << "4096 bytes still count";
}

}  // namespace
}  // namespace quarrion::platform
