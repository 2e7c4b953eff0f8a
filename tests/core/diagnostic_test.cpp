/*
 * Captures stderr around calls to the diagnostic functions and checks the text they wrote.
 * Captured text is split into lines, and each line is matched against a regex for the UTC time,
 * the category in brackets and the message. Together the tests pin down the prefix, the splitting
 * of messages at line breaks, and that lines written by several threads at once stay whole.
 */
#include "core/diagnostic.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarrion::core {
namespace {

// Group 1 is the category, which may be empty, and group 2 the message. The dot matches neither \n
// nor \r, so a carriage return left in a line makes the match fail.
const std::regex line_shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z \[([a-z0-9-]*)\] (.*))");

// getline ends a line at \n only and adds no empty entry after a final \n, while blank lines in
// the middle are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Diagnostic, WritesOneTimestampedLineWithItsCategory) {
    struct Case {
        std::string_view category;
        std::string_view message;
    };
    // The views cut from it are "audio" and "device", each followed by '-' in memory, so reading
    // on to a NUL would print too much.
    const std::string_view longer = "audio-device-and-more";
    const Case cases[] = {
        {"audio", "device opened"},
        {"hosting", ""},
        {"", "no category"},
        {longer.substr(0, 5), longer.substr(6, 6)},  // views that do not end in NUL
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        diagnostic(c.category, c.message);
        const std::string written = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(written.empty());
        // Checked on the raw text because lines_of gives the same result with or without the final
        // newline.
        EXPECT_EQ(written.back(), '\n');
        const auto lines = lines_of(written);
        ASSERT_EQ(lines.size(), 1u) << written;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[0], match, line_shape)) << lines[0];
        EXPECT_EQ(match[1].str(), c.category);
        EXPECT_EQ(match[2].str(), c.message);
    }
}

// A message of several lines (a server's log, an exception's text) keeps the
// prefix on every line, so no line of the log is without its time.
TEST(Diagnostic, EveryLineOfAMessageCarriesThePrefix) {
    struct Case {
        std::string_view message;
        std::vector<std::string> lines;
    };
    // \n, \r\n and a lone \r each count as one break. A break at the end adds no line, but two in
    // a row keep the empty line between them.
    const Case cases[] = {
        {"first\nsecond", {"first", "second"}},
        {"windows\r\nline\rmac", {"windows", "line", "mac"}},
        {"ends in a break\n", {"ends in a break"}},
        {"blank\n\nbetween", {"blank", "", "between"}},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        diagnostic("hosting", c.message);
        const auto lines = lines_of(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), c.lines.size()) << c.message;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[i], match, line_shape)) << lines[i];
            EXPECT_EQ(match[1].str(), "hosting");
            EXPECT_EQ(match[2].str(), c.lines[i]);
        }
    }
}

TEST(Diagnostic, AFixedLineTakesTheSamePrefixWithoutACategory) {
    ::testing::internal::CaptureStderr();
    diagnostic_line("Inventory UI: no such element\nsecond");
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    // Without a category there are no brackets either. The group would accept them, so the
    // comparisons with the exact text below are what rule them out.
    const std::regex plain(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (.*))");
    ASSERT_EQ(lines.size(), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, plain)) << lines[0];
    EXPECT_EQ(match[1].str(), "Inventory UI: no such element");
    ASSERT_TRUE(std::regex_match(lines[1], match, plain)) << lines[1];
    EXPECT_EQ(match[1].str(), "second");
}

TEST(Diagnostic, LinesFromManyThreadsNeverInterleave) {
    constexpr int threads = 4;
    constexpr int lines_per_thread = 200;
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            const std::string message = "writer " + std::to_string(t) + " " + std::string(300, 'x');
            for (int i = 0; i < lines_per_thread; ++i)
                diagnostic("thread", message);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * lines_per_thread));
    std::vector<int> per_thread(threads, 0);
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, line_shape)) << line;
        const std::string message = match[2].str();
        // "writer " is 7 characters, the digit and the space after it make 9, and 300 x follow.
        ASSERT_EQ(message.size(), 9u + 300u);
        // Index 7 is the writer's digit, which works only while thread numbers have one digit, so
        // threads must not exceed 10.
        ++per_thread[message[7] - '0'];
    }
    for (const int count : per_thread)
        EXPECT_EQ(count, lines_per_thread);
}

}  // namespace
}  // namespace quarrion::core
