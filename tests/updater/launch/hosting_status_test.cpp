/*
 * Checks the verdict on whether the installed server can host for the installed client, and the
 * JSON text made from that verdict. Two helpers build small manifests, and one table runs
 * hosting_status with and without them, comparing state, reason and update offer. The JSON tests
 * then pin the exact output, including escapes and extreme values, and the refusal of text that is
 * not valid UTF-8.
 */
#include "updater/launch/hosting_status.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

// Releases built here share the size 4096, which the table later expects as download_size whenever
// the manifest has a server.
ComponentRelease release_with_protocol(std::string name, std::string version,
                                       std::optional<std::int32_t> protocol,
                                       std::string hosting_server = {}) {
    ComponentRelease r;
    r.name = std::move(name);
    r.version = std::move(version);
    r.size = 4096;
    r.protocol = protocol;
    r.hosting_server = std::move(hosting_server);
    return r;
}

// Client and server are both 1.4.0, the client speaks protocol 4 and asks for a server of at least
// 1.4.0. Passing 5 gives a release whose own server does not match its client.
UpdateManifest standard_manifest(std::optional<std::int32_t> server_protocol = 4) {
    UpdateManifest m;
    m.components = {release_with_protocol("client", "1.4.0", 4, ">=1.4.0"),
                    release_with_protocol("server", "1.4.0", server_protocol)};
    return m;
}

TEST(HostingStatus, Table) {
    const UpdateManifest standard = standard_manifest();
    const UpdateManifest server_speaks_5 = standard_manifest(5);
    UpdateManifest no_constraint;
    // With no client release in it, this manifest supplies neither a constraint nor a client
    // protocol, and the server's protocol is unknown too.
    no_constraint.components = {release_with_protocol("server", "2.0.0", std::nullopt)};
    struct Case {
        const char* what;
        // Points at the local manifests above, so they must outlive the table; null means there is
        // no manifest.
        const UpdateManifest* manifest;
        InstalledVersions installed;
        // A protocol given here is used as it stands. If it is empty, the manifest's value can
        // fill in when the installed version is the released one: client 1.4.0 then counts as
        // speaking protocol 4.
        std::optional<std::uint32_t> client_protocol;
        std::optional<std::uint32_t> server_protocol;
        HostingState state;
        std::string reason;
        // True needs a release newer than the installed server, or no server yet, and a release
        // protocol that does not contradict the client's. Server 1.3.0 with a client on protocol 7
        // gets false, as the release speaks 4. An unknown release protocol does not block the
        // offer, and neither does an unknown client protocol.
        bool update_available;
    };
    const std::string not_installed = "the Quarrion server for hosting is not installed";
    // The constraint applies only when the installed client is the released version. Client 1.4.0
    // with server 1.3.0 therefore needs an update, while client 1.3.9 with the same server is
    // ready. A protocol mismatch is reported ahead of a failed constraint, and a server version
    // that cannot be read fails the constraint.
    const Case cases[] = {
        {"nothing at all", nullptr, {}, {}, {}, HostingState::not_installed, not_installed, false},
        {"server without manifest",
         nullptr,
         {{"server", "1.0.0"}},
         {},
         {},
         HostingState::ready,
         "",
         false},
        {"protocols differ",
         nullptr,
         {{"server", "1.0.0"}},
         4,
         3,
         HostingState::update_required,
         "the installed server 1.0.0 speaks protocol 3, this client 4",
         false},
        {"constraint fails",
         &standard,
         {{"client", "1.4.0"}, {"server", "1.3.0"}},
         {},
         {},
         HostingState::update_required,
         "hosting needs server >=1.4.0 (installed 1.3.0)",
         true},
        {"server matches release",
         &standard,
         {{"client", "1.4.0"}, {"server", "1.4.0"}},
         {},
         {},
         HostingState::ready,
         "",
         false},
        {"client differs from release",
         &standard,
         {{"client", "1.3.9"}, {"server", "1.3.0"}},
         {},
         {},
         HostingState::ready,
         "",
         true},
        {"client differs, caller protocols differ",
         &standard,
         {{"client", "1.3.9"}, {"server", "1.3.0"}},
         7,
         6,
         HostingState::update_required,
         "the installed server 1.3.0 speaks protocol 6, this client 7",
         false},
        {"not installed, release speaks another protocol",
         &server_speaks_5,
         {{"client", "1.4.0"}},
         {},
         {},
         HostingState::not_installed,
         not_installed,
         false},
        {"not installed, release suitable",
         &standard,
         {{"client", "1.4.0"}},
         {},
         {},
         HostingState::not_installed,
         not_installed,
         true},
        {"protocol text wins over constraint",
         &standard,
         {{"client", "1.4.0"}, {"server", "1.3.0"}},
         {},
         3,
         HostingState::update_required,
         "the installed server 1.3.0 speaks protocol 3, this client 4",
         true},
        {"server version unreadable with constraint",
         &standard,
         {{"client", "1.4.0"}, {"server", "nope"}},
         {},
         {},
         HostingState::update_required,
         "hosting needs server >=1.4.0 (installed nope)",
         false},
        {"newer server without constraint",
         &no_constraint,
         {{"server", "1.0.0"}},
         168,
         {},
         HostingState::ready,
         "",
         true},
    };
    for (const Case& c : cases) {
        const HostingStatus s =
            hosting_status(c.manifest, c.installed, c.client_protocol, c.server_protocol);
        EXPECT_EQ(s.state, c.state) << c.what;
        EXPECT_EQ(s.reason, c.reason) << c.what;
        EXPECT_EQ(s.update_available, c.update_available) << c.what;
        const auto server = c.installed.find("server");
        EXPECT_EQ(s.installed_server, server == c.installed.end() ? "" : server->second) << c.what;
        // The expected release fields come from the manifest itself and hold in every state: a
        // server that is already current still reports 1.4.0 and 4096 bytes. Without a server
        // release they are empty and zero.
        const ComponentRelease* r = c.manifest ? c.manifest->component("server") : nullptr;
        EXPECT_EQ(s.available_server, r ? r->version : "") << c.what;
        EXPECT_EQ(s.download_size, r ? r->size : 0u) << c.what;
    }
}

TEST(HostingStatus, StateTexts) {
    EXPECT_EQ(to_string(HostingState::ready), "ready");
    EXPECT_EQ(to_string(HostingState::not_installed), "not_installed");
    EXPECT_EQ(to_string(HostingState::update_required), "update_required");
    EXPECT_EQ(to_string(static_cast<HostingState>(7)), "unknown");
}

TEST(HostingStatusJson, ExactText) {
    std::string error;
    const std::optional<std::string> empty =
        hosting_status_json(hosting_status(nullptr, {}, {}, {}), error);
    ASSERT_TRUE(empty) << error;
    // Keys stand in alphabetical order with two spaces of indent, and no newline follows the
    // closing brace. Empty fields are written out, not left out.
    EXPECT_EQ(*empty,
              "{\n"
              "  \"available_server\": \"\",\n"
              "  \"download_size\": 0,\n"
              "  \"installed_server\": \"\",\n"
              "  \"reason\": \"the Quarrion server for hosting is not installed\",\n"
              "  \"schema\": 1,\n"
              "  \"state\": \"not_installed\",\n"
              "  \"update_available\": false\n"
              "}");

    HostingStatus odd;
    odd.state = static_cast<HostingState>(9);
    odd.installed_server = "1.0.0 \"beta\"\\\x01\xC3\xA9";
    // The largest 64-bit value must keep all its digits; a detour through a double would round it
    // up to one ending in 616.
    odd.download_size = 18446744073709551615ull;
    odd.update_available = true;
    const std::optional<std::string> text = hosting_status_json(odd, error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(*text,
              "{\n"
              "  \"available_server\": \"\",\n"
              "  \"download_size\": 18446744073709551615,\n"
              "  \"installed_server\": \"1.0.0 \\\"beta\\\"\\\\\\u0001\xC3\xA9\",\n"
              "  \"reason\": \"\",\n"
              "  \"schema\": 1,\n"
              "  \"state\": \"unknown\",\n"
              "  \"update_available\": true\n"
              "}");
}

TEST(HostingStatusJson, RefusesInvalidUtf8) {
    HostingStatus s;
    // The byte 0xFF cannot occur anywhere in valid UTF-8.
    s.installed_server = "1.0\xFF";
    // Starts with text in it, so the check below also proves that the message replaces the old
    // content and is not appended to it.
    std::string error = "untouched";
    EXPECT_FALSE(hosting_status_json(s, error));
    EXPECT_EQ(error, "cannot write the hosting status: it holds text that is not valid UTF-8");
}

}  // namespace
}  // namespace quarrion::updater
