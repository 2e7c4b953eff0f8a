/*
 * Covers the two ways a server password comes in: as a suffix of the endpoint text, and typed into
 * the prompt. The split either gives a decoded password with the bare endpoint, or hands the whole
 * text back with no password. The prompt gathers UTF-8 text up to 64 bytes, shows it as stars and
 * gives it out once through submit, which also closes it.
 */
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
    // A refused password leaves the suffix in the endpoint, so the caller sees the text exactly as
    // it came. Trailing white space is dropped before the check for an empty value: "abc \r\n"
    // becomes "abc", while " \t" becomes nothing and counts as malformed. Escapes take hex digits
    // in either case, and 64 bytes pass where 65 do not.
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

namespace quarrion::frontend {
namespace {

TEST(ServerPasswordPrompt, TakesTypedTextWholeWithinItsBoundAndHandsItOutOnce) {
    ServerPasswordPromptModel prompt;
    EXPECT_FALSE(prompt.append_text("a")) << "closed";
    prompt.open(true);
    EXPECT_TRUE(prompt.wrong_password());
    struct Case {
        const char* name;
        std::string text;
        bool taken;
    };
    // The rows feed one prompt and build on each other. The accepted texts add up to 3 + 61 = 64
    // bytes, so the last row fails on a single extra byte. A refused text adds nothing, not even
    // its valid characters.
    const Case cases[] = {
        {"empty", "", false},
        {"tab", "a\tb", false},
        {"delete", "a\x7f", false},
        {"utf-8", "p\xc3\xa9", true},
        {"to 64 bytes", std::string(61, 'x'), true},
        {"past 64 bytes", "y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prompt.append_text(c.text), c.taken);
    }
    EXPECT_EQ(prompt.masked(), std::string(63, '*')) << "one star per code point";
    EXPECT_TRUE(prompt.erase_character());
    // The entry had 63 code points in 64 bytes, because the accented letter takes two. Erasing the
    // last x leaves 62 stars.
    EXPECT_EQ(prompt.masked().size(), 62U);
    const std::optional<std::string> password = prompt.submit();
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, "p\xc3\xa9" + std::string(60, 'x'));
    EXPECT_FALSE(prompt.is_open());
    EXPECT_TRUE(prompt.wrong_password()) << "kept until the next open or close";
    EXPECT_FALSE(prompt.submit());
}

TEST(ServerPasswordPrompt, ErasingRemovesAWholeCodePointAndAnEmptySubmitKeepsItOpen) {
    ServerPasswordPromptModel prompt;
    prompt.open(false);
    EXPECT_FALSE(prompt.submit()) << "nothing typed";
    EXPECT_TRUE(prompt.is_open());
    // One letter and a three-byte character: two stars, and the first erase must remove three
    // bytes together, or a broken sequence would stay behind.
    ASSERT_TRUE(prompt.append_text("a\xe2\x82\xac"));
    EXPECT_EQ(prompt.masked(), "**");
    EXPECT_TRUE(prompt.erase_character());
    EXPECT_EQ(prompt.masked(), "*");
    EXPECT_TRUE(prompt.erase_character());
    EXPECT_FALSE(prompt.erase_character());
    // These bytes have no lead byte, so they give no star although the entry is not empty. Use
    // empty(), not the mask, to tell whether something was typed.
    ASSERT_TRUE(prompt.append_text("\x82\xac")) << "stray continuation bytes pass";
    EXPECT_EQ(prompt.masked(), "");
    EXPECT_TRUE(prompt.erase_character());
    EXPECT_TRUE(prompt.empty());
    prompt.close();
    EXPECT_FALSE(prompt.is_open());
    EXPECT_FALSE(prompt.wrong_password());
}

}  // namespace
}  // namespace quarrion::frontend
