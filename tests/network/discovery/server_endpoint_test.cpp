/*
 * Checks how a typed server address becomes a host and a port, and how a list of discovered
 * servers is searched and narrowed by identifier. The first test runs a table of inputs through
 * the parser, with the endpoint and the error text filled beforehand so that leftovers show. The
 * second builds two servers by hand, one with an identifier of its own and one without, and uses
 * the same list for look-up and selection.
 */
#include "network/discovery/server_endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::network {
namespace {

namespace m = endpoint_messages;

TEST(ServerEndpoint, ParsesAddressesFromOutside) {
    struct Case {
        std::string input;
        std::string host;  // expected on success
        std::uint16_t port;
        std::string_view error;  // empty: success
    };
    const Case cases[] = {
        {"local", "127.0.0.1", 27015, {}},
        {"Local", "Local", 27015, {}},  // the alias is lower case only
        {"  ZHQ://gamebox.lan:1234 \t", "gamebox.lan", 1234, {}},
        {"zhq://", "", 0, m::malformed},
        {"gamebox", "gamebox", 27015, {}},
        {"gamebox:080", "gamebox", 80, {}},
        {"gamebox:", "", 0, m::bad_port},
        {"gamebox:0", "", 0, m::bad_port},
        {"gamebox:65536", "", 0, m::bad_port},
        {"gamebox:+80", "", 0, m::bad_port},
        {"gamebox:80a", "", 0, m::bad_port},
        {"gamebox:99999999999999999999", "", 0, m::bad_port},  // past 64 bits
        {"::1", "", 0, m::ipv6},
        {"a:b:1", "", 0, m::ipv6},
        {"[::1]:27015", "", 0, m::bracketed},
        {":27015", "", 0, m::empty_host},
        {".gamebox", "", 0, m::empty_host},
        {"gamebox.", "", 0, m::empty_host},
        {"game_box", "", 0, m::bad_host_character},
        {"user@gamebox", "", 0, m::malformed},
        {"game/box", "", 0, m::malformed},
        {"game box", "", 0, m::malformed},
        {"gamebox?password=x", "", 0, m::malformed},
        {"", "", 0, m::malformed},
        {std::string(255, 'a'), std::string(255, 'a'), 27015, {}},
        {std::string(256, 'a'), "", 0, m::malformed},
    };
    for (const Case& c : cases) {
        // Both outputs start filled: success must clear the old error text, and a refused input
        // must leave the endpoint as it was.
        ServerEndpoint out{"unchanged", 1};
        std::string error = "stale";
        // The last argument is the port for an address that names none, so "gamebox" gives 27015
        // while "gamebox:080" gives 80, its leading zero read as plain decimal.
        const bool ok = parse_server_endpoint(c.input, out, error, 27015);
        EXPECT_EQ(ok, c.error.empty()) << c.input;
        EXPECT_EQ(error, c.error) << c.input;
        if (ok) {
            EXPECT_EQ(out.host, c.host) << c.input;
            EXPECT_EQ(out.port, c.port) << c.input;
        } else {
            EXPECT_EQ(out, (ServerEndpoint{"unchanged", 1})) << c.input;
        }
    }
}

TEST(ServerEndpoint, IdentifierAndLookUps) {
    EXPECT_EQ((ServerEndpoint{"10.0.0.5", 7}).identifier(), "zhq://10.0.0.5:7");
    DiscoveredServer named;
    named.endpoint = {"a.example", 1};
    named.identifier = "list-id";
    DiscoveredServer plain;
    plain.endpoint = {"b.example", 2};
    const std::vector<DiscoveredServer> servers = {named, plain};
    // The second server has no identifier set, yet an empty search must not match it.
    EXPECT_FALSE(find_discovered_server(servers, ""));
    EXPECT_EQ(find_discovered_server(servers, "list-id")->endpoint.host, "a.example");
    // A server without an identifier is found under the one formed from its endpoint.
    EXPECT_EQ(find_discovered_server(servers, "zhq://b.example:2")->endpoint.host, "b.example");
    EXPECT_FALSE(find_discovered_server(servers, "zhq://c.example:3"));

    const std::vector<std::string> wanted = {"zhq://b.example:2"};
    const DiscoveryResult kept = select_discovered_servers({servers, "partial"}, wanted);
    ASSERT_EQ(kept.servers.size(), 1U);
    EXPECT_EQ(kept.servers[0].endpoint.host, "b.example");
    EXPECT_EQ(kept.error, "partial");
    // An empty list of wanted identifiers keeps no server; it does not mean all of them.
    EXPECT_TRUE(select_discovered_servers({servers, ""}, {}).servers.empty());
}

}  // namespace
}  // namespace quarrion::network
