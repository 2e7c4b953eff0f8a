#include "frontend/match/server_password_prompt.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrion::frontend {
namespace {

TEST(SplitEndpointPassword, TakesTheDecodedPasswordOrLeavesTheWholeText) {
    struct Case {
        std::string text;
        std::string endpoint;
        std::string password;
    };
    const std::string long_value(65, 'p');
    const Case cases[] = {
        {"", "", ""},
        {"host:1", "host:1", ""},
        {"host:1?password=", "host:1?password=", ""},  // no value: malformed
        {"host:1?password=a%20b", "host:1", "a b"},
        {"host:1?password=A%2fb%2F", "host:1", "A/b/"},
        {"host:1?password=a+b?c&d", "host:1", "a+b?c&d"},  // "+" stays, nothing else parsed
        {"host:1?password=abc \r\n", "host:1", "abc"},
        {"host:1?password= \t", "host:1?password= \t", ""},
        {"host:1?password=%2", "host:1?password=%2", ""},
        {"host:1?password=%zz", "host:1?password=%zz", ""},
        {"host:1?password=%0a", "host:1?password=%0a", ""},  // a control byte
        {"host:1?password=\x7f", "host:1?password=\x7f", ""},
        {"host:1?password=\xc3\xa9", "host:1", "\xc3\xa9"},
        {"host:1?password=" + std::string(64, 'p'), "host:1", std::string(64, 'p')},
        {"host:1?password=" + long_value, "host:1?password=" + long_value, ""},
        {"host:1?Password=x", "host:1?Password=x", ""},  // case-sensitive
    };
    for (const Case& c : cases) {
        const EndpointPassword split = split_endpoint_password(c.text);
        EXPECT_EQ(split.endpoint, c.endpoint) << c.text;
        EXPECT_EQ(split.password, c.password) << c.text;
    }
}

}  // namespace
}  // namespace quarrion::frontend
