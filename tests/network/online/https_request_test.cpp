/*
 * Runs perform_https_request against loopback servers and checks what comes back in failure,
 * status, body and error. The requests start from get(), which carries the server's URL and CA
 * file, and the refusal cases then change a field of that request. One test races two first
 * fetches and needs a process in which libcurl has not started yet. The last one stops a fetch
 * that another thread is still waiting on.
 */
#include "network/online/https_request.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/https_server.h"
#include "updater/curl_runtime.h"

namespace quarrion::network {
namespace {

using testing::HttpsServer;
using testing::ServerScheme;

HttpsRequest get(const HttpsServer& server, const std::string& path) {
    HttpsRequest request;
    request.url = server.url(path);
    request.ca_file = server.ca_file().string();
    return request;
}

// First in the file, so that it also runs first when the whole program runs.
TEST(CurlStart, TwoFirstFetchesAtOnceStartLibcurlOnce) {
    // The count belongs to the process, so after an earlier fetch there is no first start left to
    // race for.
    if (updater::curl_start_count() != 0)
        GTEST_SKIP() << "libcurl was started earlier in this process";
    HttpsServer server(ServerScheme::https);
    server.set_routes({{"/a", {{"body", "a"}}}, {"/b", {{"body", "b"}}}});
    HttpsResponse a;
    HttpsResponse b;
    std::thread first([&] { a = perform_https_request(get(server, "/a"), {}); });
    std::thread second([&] { b = perform_https_request(get(server, "/b"), {}); });
    first.join();
    second.join();
    EXPECT_EQ(a.body, "a");
    EXPECT_EQ(b.body, "b");
    EXPECT_EQ(updater::curl_start_count(), 1u);
}

TEST(HttpsRequest, AnswersAndRefusalsOverLoopbackTls) {
    HttpsServer server(ServerScheme::https);
    HttpsServer plain;
    plain.set_routes({{"/list", {{"body", "plain"}}}});
    // The limit is inclusive and counts decoded bytes. 4096 bytes against a limit of 4096 pass,
    // while /packed decodes to 4097 and fails, although a run of one letter travels as far fewer
    // bytes.
    const std::string four_k(4096, 'x');
    server.set_routes({{"/list", {{"body", "[1,2]"}}},
                       {"/missing", {{"status", 404}, {"body", "gone"}}},
                       {"/four-k", {{"body", four_k}}},
                       {"/packed", {{"body", four_k + "y"}, {"gzip", true}}},
                       {"/hop", {{"location", server.url("/list")}}},
                       {"/downgrade", {{"location", plain.url("/list")}}}});
    struct Case {
        const char* name;
        HttpsRequest request;
        HttpsFailure failure;
        std::int64_t status;
        std::string body;
    };
    HttpsRequest untrusted = get(server, "/list");
    untrusted.ca_file.clear();
    HttpsRequest cleartext = get(server, "/list");
    cleartext.url = plain.url("/list");
    HttpsRequest limited = get(server, "/four-k");
    limited.max_response_bytes = 4096;
    HttpsRequest limited_packed = get(server, "/packed");
    limited_packed.max_response_bytes = 4096;
    // The status column tells how far a fetch came: 0 when no answer arrived, 302 when the first
    // hop answered and the second was refused, and 200 when the headers were in before the body
    // grew too long.
    const Case cases[] = {
        {"trusted test CA", get(server, "/list"), HttpsFailure::none, 200, "[1,2]"},
        {"status passes through", get(server, "/missing"), HttpsFailure::none, 404, "gone"},
        {"redirect within https", get(server, "/hop"), HttpsFailure::none, 200, "[1,2]"},
        {"body of exactly the limit", limited, HttpsFailure::none, 200, four_k},
        {"decoded body past the limit", limited_packed, HttpsFailure::too_large, 200, ""},
        {"system bundle lacks the test CA", untrusted, HttpsFailure::transfer, 0, ""},
        {"plain http refused", cleartext, HttpsFailure::transfer, 0, ""},
        {"redirect to http refused", get(server, "/downgrade"), HttpsFailure::transfer, 302, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpsResponse response = perform_https_request(c.request, {});
        EXPECT_EQ(response.failure, c.failure) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.error.empty(), c.failure != HttpsFailure::transfer);
    }
    // The client's own name and the codings it offers reach the server.
    const nlohmann::json first = server.requests().front();
    EXPECT_EQ(first["agent"], std::string(client_user_agent));
    EXPECT_FALSE(first["encoding"].get<std::string>().empty());
    // Plain http was never asked: libcurl refused before connecting.
    EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpsRequest, StopWhileTheServerHoldsItsAnswer) {
    HttpsServer server(ServerScheme::https);
    server.set_routes({{"/slow", {{"body", "late"}, {"delay", 60}}}});
    HttpsRequest request = get(server, "/slow");
    // As long as the server's delay, so within a normal run neither the answer nor the timeout
    // ends the fetch before the stop does.
    request.timeout = std::chrono::seconds(60);
    std::stop_source stop;
    HttpsResponse response;
    std::thread fetch([&] { response = perform_https_request(request, stop.get_token()); });
    // Stopping only after the request has arrived makes sure that a transfer in progress is
    // cancelled, not one that never began.
    const bool asked = server.wait_for_request("/slow");
    stop.request_stop();
    fetch.join();
    // Asserted after the join, because leaving the test with a joinable std::thread would
    // terminate the program.
    ASSERT_TRUE(asked);
    EXPECT_EQ(response.failure, HttpsFailure::cancelled);
    EXPECT_TRUE(response.body.empty());
}

}  // namespace
}  // namespace quarrion::network
