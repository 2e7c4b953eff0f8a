// The public server list: its rows read as a table of bodies, and the fetch
// against a loopback HTTPS server whose test CA the client is handed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "network/discovery/server_discovery.h"
#include "tests/support/https_server.h"

namespace quarrion::network {
namespace {

namespace list_msg = public_list_messages;
using testing::HttpsServer;
using testing::ServerScheme;

// Every field, so that a table compares whole records.
auto fields(const DiscoveredServer& s) {
    // Holds copies of the values in one tuple, whose comparison covers them together. A field
    // added to the record is not checked by these tests until it is added here too.
    return std::make_tuple(s.endpoint.host, s.endpoint.port, s.query_port, s.ping_ms, s.name, s.map,
                           s.mode, s.region, s.texture_skin, s.identifier, s.players, s.max_players,
                           s.classic, s.official, s.lan, s.identity_ticket, s.steam_host_id,
                           s.human_players, s.password_required);
}

// What a row naming only its address gives.
DiscoveredServer bare(std::string host, std::uint16_t port) {
    // The base for the expected records: a case starts from it and sets only what its row changes.
    // The endpoint has to be filled first, because the name and the identifier are derived from
    // it.
    DiscoveredServer s;
    s.endpoint = {std::move(host), port};
    s.query_port = port;
    // The ping a listed server has when its row gives none that can be used.
    s.ping_ms = 65'000;
    s.name = s.endpoint.identifier();
    s.identifier = s.endpoint.identifier();
    s.map = "Unknown";
    s.max_players = 32;
    return s;
}

// The first row has an identifier without a port and no ip. The expected port is then 27015, not
// the 9 in the port key. The ping of 70000 does not fit in 16 bits and -1 is no player count, so
// both fall back. The second row is the same address again and is dropped.
const std::string sample_list =
    R"({"value":[{"identifier":"zhq://10.0.0.5","port":9,"tags":["MODE=0008","mode=1","Password"],)"
    R"("ping":70000,"players":-1},{"ip":"10.0.0.5","port":27015}]})";

DiscoveredServer sample_server() {
    DiscoveredServer s = bare("10.0.0.5", 27015);
    // The identifier stays as the row wrote it, without the port, while the name is built from the
    // completed endpoint.
    s.identifier = "zhq://10.0.0.5";
    // The tags MODE=0008 and mode=1 together give this: tag names are read without regard to case,
    // and leading zeros in the number do not matter.
    s.mode = "ctf";
    s.password_required = true;
    return s;
}

TEST(PublicServerList, RowsAreReadKeyByKey) {
    struct Case {
        const char* name;
        std::string body;
        // A function instead of a record, so that a skipped row can be shown by leaving it empty.
        std::function<DiscoveredServer()> expected;  // empty: no server
    };
    // The two-byte character takes bytes 255 and 256, so a limit of 255 falls in its middle and
    // the name has to end at 254.
    const std::string long_text = std::string(254, 'n') + "\xc3\xa9";
    const Case cases[] = {
        {"the identifier stands in for the address; the repeat is dropped", sample_list,
         sample_server},
        {"every key",
         R"([{"ip":"game.example","port":7777,"identifier":"id-1","queryPort":7778,"ping":42,)"
         R"("name":"Fort","map":"Canal","mode_tla":"TDM","game_mode":"ctf","tags":["Classic",)"
         R"("identity=ticket-v1"],"region":"US_West","texture_skin":"winter","players":3,)"
         R"("count":9,"max_players":16,"max":8,"official":true,"steam_host_id":" 900x",)"
         R"("human_players":2}])",
         [] {
             DiscoveredServer s = bare("game.example", 7777);
             s.identifier = "id-1";
             s.query_port = 7778;
             s.ping_ms = 42;
             s.name = "Fort";
             s.map = "Canal";
             // The row also has a game_mode of ctf; mode_tla comes first and is put in lower case.
             s.mode = "tdm";
             s.region = "us_west";
             s.texture_skin = "winter";
             // The count of 9 is passed over because players holds a valid number; in the same way
             // max_players beats max, giving 16 and not 8.
             s.players = 3;
             s.max_players = 16;
             s.classic = true;
             s.official = true;
             s.identity_ticket = true;
             // The text is " 900x": the leading space is skipped and reading stops at the first
             // character that is not a digit.
             s.steam_host_id = 900;
             s.human_players = 2;
             return s;
         }},
        {"fallbacks: count, max, game_mode, the final players",
         R"([{"ip":"h","port":1,"players":-1,"count":5,"max":8,"game_mode":"CCTF","ping":12.5}])",
         [] {
             DiscoveredServer s = bare("h", 1);
             // The players value of -1 is not valid, so count supplies the 5.
             s.players = 5;
             // The row gives no number of human players, so the final player count is used, after
             // the fallback to count and not before.
             s.human_players = 5;
             s.max_players = 8;
             s.mode = "cctf";
             // Follows from the mode cctf alone, as the row has neither a classic key nor such a
             // tag. The ping of 12.5 is a fraction and leaves the default.
             s.classic = true;
             return s;
         }},
        {"visibility 1; wrong types give the defaults",
         R"([{"ip":"h","port":1,"visibility":1,"classic":"yes","ping":"70","steam_host_id":9}])",
         [] {
             DiscoveredServer s = bare("h", 1);
             // Comes from the visibility of 1. The steam_host_id of this row is the number 9, but
             // the key is read only as text, so it stays unset, as do the other wrongly typed
             // fields.
             s.password_required = true;
             return s;
         }},
        {"a character across byte 255 is left out whole",
         R"([{"ip":"h","port":1,"name":")" + long_text + R"("}])",
         [] {
             DiscoveredServer s = bare("h", 1);
             s.name = std::string(254, 'n');
             return s;
         }},
        {"a steam id past 64 bits",
         R"([{"ip":"h","port":1,"steam_host_id":"99999999999999999999"}])",
         [] { return bare("h", 1); }},
        {"mode=1 and mode=8 give ctf", R"([{"ip":"h","port":1,"tags":["mode=1","mode=8"]}])",
         [] {
             DiscoveredServer s = bare("h", 1);
             // Needs both tags, 1 and 8. The rows after this one show that either alone, or mode=1
             // twice, changes nothing, and that 13 is not taken for a 1.
             s.mode = "ctf";
             return s;
         }},
        {"one mode tag alone leaves the mode", R"([{"ip":"h","port":1,"tags":["mode=8"]}])",
         [] { return bare("h", 1); }},
        {"mode=13 is no mode tag", R"([{"ip":"h","port":1,"tags":["mode=13","mode=8"]}])",
         [] { return bare("h", 1); }},
        {"only mode=1 leaves the mode", R"([{"ip":"h","port":1,"tags":["mode=1","mode=1",7]}])",
         [] { return bare("h", 1); }},
        {"an ip that is not a host is skipped", R"([{"ip":"a/b","port":1}])", nullptr},
        {"an ip with a port is skipped", R"([{"ip":"10.0.0.5:1","port":1}])", nullptr},
        {"an ip of 256 bytes is skipped", R"([{"ip":")" + std::string(256, 'a') + R"(","port":1}])",
         nullptr},
        {"an ip without a port is skipped", R"([{"ip":"h"}])", nullptr},
        {"an identifier that does not parse", R"([{"identifier":"zhq://a_b:1"}])", nullptr},
        {"no address at all; a non-object row", R"([{"name":"x"},"row",3])", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscoveryResult result = parse_public_server_list(c.body, 512);
        // A row that cannot be used is skipped without an error, so this holds for the rows with
        // no expected server too.
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.servers.size(), c.expected ? 1U : 0U);
        if (c.expected) {
            EXPECT_EQ(fields(result.servers[0]), fields(c.expected()));
        }
    }
}

// Sets out which faults spoil the whole document, in contrast to bad rows. An empty array is a
// success with no servers, while an empty body or a limit of zero servers is an error.
TEST(PublicServerList, ADocumentIsOneErrorOrAListWithinTheServerLimit) {
    struct Case {
        const char* name;
        std::string body;
        std::uint64_t max_servers;
        std::string error_prefix;  // empty: success
        std::vector<std::string> hosts;
    };
    // Three different hosts against a limit of two: the first two in document order are kept, and
    // the third is not an error.
    const std::string three = R"([{"ip":"a","port":1},{"ip":"b","port":1},{"ip":"c","port":1}])";
    const Case cases[] = {
        {"empty body", "", 512, std::string(list_msg::empty), {}},
        {"no server allowed", "[]", 0, std::string(list_msg::empty), {}},
        {"an empty array", "[]", 512, "", {}},
        {"an empty value", R"({"value":[]})", 512, "", {}},
        {"an object without value",
         R"({"servers":[]})",
         512,
         std::string(list_msg::not_an_array),
         {}},
        {"a scalar", "7", 512, std::string(list_msg::not_an_array), {}},
        {"truncated", R"([{"ip":"a")", 512, std::string(list_msg::invalid_json), {}},
        {"bytes after the value", "[] []", 512, std::string(list_msg::invalid_json), {}},
        {"a comment", "/* list */ []", 512, std::string(list_msg::invalid_json), {}},
        {"broken UTF-8", "[{\"name\":\"\xc3\"}]", 512, std::string(list_msg::invalid_json), {}},
        {"nested past the limit",
         std::string(1 << 18, '[') + std::string(1 << 18, ']'),
         512,
         std::string(list_msg::invalid_json) +
             "parse error at byte 128: nesting deeper than 128 levels",
         {}},
        {"the limit stops the walk", three, 2, "", {"a", "b"}},
        {"a repeat does not count toward the limit",
         R"([{"ip":"a","port":1},{"ip":"a","port":1},{"ip":"b","port":1}])",
         2,
         "",
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscoveryResult result = parse_public_server_list(c.body, c.max_servers);
        // For a case that should succeed the prefix is empty and this comparison holds for
        // whatever text came back, so the next line has to check that no error was set.
        EXPECT_EQ(result.error.substr(0, c.error_prefix.size()), c.error_prefix);
        EXPECT_EQ(result.error.empty(), c.error_prefix.empty()) << result.error;
        std::vector<std::string> hosts;
        for (const DiscoveredServer& s : result.servers)
            hosts.push_back(s.endpoint.host);
        // Compares the order as well as the hosts. In the row with a repeat, a appears twice and
        // counts once, which leaves room for b under the limit of two.
        EXPECT_EQ(hosts, c.hosts);
    }
}

// A list body of exactly `bytes` bytes that names the sample's server.
std::string list_of_size(std::size_t bytes) {
    const std::string head = R"({"value":[{"ip":"10.0.0.5","port":27015}])";
    // The head leaves the outer object open, and the filling goes in as blanks before the closing
    // brace, where JSON allows them. It is 41 bytes long, so a body of 1048576 bytes gets 1048534
    // blanks.
    return head + std::string(bytes - head.size() - 1, ' ') + "}";
}

TEST(PublicServerList, FetchedOverHttpsWithTheGivenCa) {
    HttpsServer server(ServerScheme::https);
    // Speaks plain HTTP. It is the target of the redirect and also serves the one case that uses
    // the loopback address without TLS.
    HttpsServer plain;
    plain.set_routes({{"/serverlist/", {{"body", sample_list}}}});
    // The sizes of /full and /over lie on either side of the default response limit, which the
    // configurations below leave unchanged except where they set it to zero.
    server.set_routes({{"/serverlist/", {{"body", sample_list}}},
                       {"/missing", {{"status", 404}}},
                       {"/full", server.file_route("full", list_of_size(1'048'576))},
                       {"/over", server.file_route("over", list_of_size(1'048'577))},
                       {"/downgrade", {{"location", plain.url("/serverlist/")}}}});
    // The common valid configuration for the HTTPS server; the ones after it each take away a
    // single thing, so that a failure points to that one.
    const auto config = [&](const std::string& path) {
        PublicDiscoveryConfig c;
        c.url = server.url(path);
        c.ca_file = server.ca_file().string();
        return c;
    };
    PublicDiscoveryConfig untrusted = config("/serverlist/");
    // Without the file the client is left with the system's certificates, which do not include the
    // test CA, so the connection has to fail.
    untrusted.ca_file.clear();
    PublicDiscoveryConfig no_url = config("/serverlist/");
    no_url.url.clear();
    PublicDiscoveryConfig no_time = config("/serverlist/");
    no_time.timeout = std::chrono::milliseconds(0);
    PublicDiscoveryConfig no_bytes = config("/serverlist/");
    no_bytes.max_response_bytes = 0;
    PublicDiscoveryConfig no_servers = config("/serverlist/");
    no_servers.max_servers = 0;
    // A stand-in of the list on this computer may speak plain HTTP.
    PublicDiscoveryConfig loopback;
    // No CA file is set, as this request uses no TLS.
    loopback.url = plain.url("/serverlist/");
    struct Case {
        const char* name;
        PublicDiscoveryConfig config;
        std::string error_prefix;  // empty: success
        std::size_t servers;
    };
    const Case cases[] = {
        {"the sample", config("/serverlist/"), "", 1},
        {"not found", config("/missing"), std::string(list_msg::http_status) + "404", 0},
        {"exactly the size limit", config("/full"), "", 1},
        {"one byte more", config("/over"), std::string(list_msg::too_large), 0},
        {"a redirect to plain http", config("/downgrade"), std::string(list_msg::request_failed),
         0},
        {"plain http on the loopback address", loopback, "", 1},
        {"the test CA is unknown to the system", untrusted, std::string(list_msg::request_failed),
         0},
        {"no address", no_url, std::string(list_msg::invalid_config), 0},
        {"no time", no_time, std::string(list_msg::invalid_config), 0},
        {"no bytes", no_bytes, std::string(list_msg::invalid_config), 0},
        {"no servers", no_servers, std::string(list_msg::invalid_config), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty stop token can never be triggered, so these requests end by themselves.
        const DiscoveryResult result = discover_public_servers(c.config, {});
        EXPECT_EQ(result.error.substr(0, c.error_prefix.size()), c.error_prefix);
        EXPECT_EQ(result.error.empty(), c.error_prefix.empty()) << result.error;
        EXPECT_EQ(result.servers.size(), c.servers);
    }
    // The table compares only the number of servers; this request checks that the record read over
    // the network equals the one parsed from text.
    const DiscoveryResult sample = discover_public_servers(config("/serverlist/"), {});
    ASSERT_EQ(sample.servers.size(), 1U) << sample.error;
    EXPECT_EQ(fields(sample.servers[0]), fields(sample_server()));
    // The single request is that of the loopback case. Following the redirect would have added a
    // second.
    EXPECT_EQ(plain.requests().size(), 1U) << "the downgrade is never followed";
}

TEST(PublicServerList, AStopWhileTheServerHoldsItsAnswerCancels) {
    HttpsServer server(ServerScheme::https);
    // The server holds the answer for 60 seconds, and the client's time-out is just as long, so
    // neither can end the fetch soon after the request arrives.
    server.set_routes({{"/serverlist/", {{"body", sample_list}, {"delay", 60}}}});
    PublicDiscoveryConfig config;
    config.url = server.url("/serverlist/");
    config.ca_file = server.ca_file().string();
    config.timeout = std::chrono::seconds(60);
    std::stop_source stop;
    DiscoveryResult result;
    // The thread uses the configuration and writes the result by reference, so both must outlive
    // it, and the result may be read only after the join.
    std::thread fetch([&] { result = discover_public_servers(config, stop.get_token()); });
    // Waiting for the request makes sure that the stop falls in the middle of the exchange and not
    // before the fetch has begun.
    const bool asked = server.wait_for_request("/serverlist/");
    stop.request_stop();
    fetch.join();
    // Checked only after the join: a failed assertion leaves the function, and destroying a thread
    // that is still joinable would end the whole program.
    ASSERT_TRUE(asked);
    EXPECT_EQ(result.error, list_msg::cancelled);
    EXPECT_TRUE(result.servers.empty());
}

}  // namespace
}  // namespace quarrion::network
