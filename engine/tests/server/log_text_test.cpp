// Client values on their way into a log line: one line per record whatever
// they hold, nothing a terminal acts on, and a bounded length.

#include <string>

#include <gtest/gtest.h>

#include "server/log_text.hpp"

namespace zorvane::server::detail {
namespace {

TEST(LogText, ControlCharactersAreEscapedAndLongValuesCut) {
    const struct {
        const char* name;
        std::string value;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"plain", "ct-1", 256, "ct-1"},
        {"forged line", "ct\n2026 zorvane INFO FORGED", 256, "ct\\n2026 zorvane INFO FORGED"},
        {"carriage return and tab", "a\rb\tc", 256, "a\\rb\\tc"},
        {"ANSI sequence", "\x1b[31mred", 256, "\\u{1b}[31mred"},
        {"C1 control in UTF-8", "a\xc2\x9b" "31m", 256, "a\\u{9b}31m"},
        {"other text in UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac", 256, "caf\xc3\xa9 \xe2\x82\xac"},
        {"quotes and backslashes", "a\"b\\c", 256, "a\\\"b\\\\c"},
        {"cut", std::string(300, 'y'), 256, std::string(256, 'y') + "... (300 bytes in all)"},
        {"cut inside a character", "ab\xc3\xa9z", 3, "ab... (5 bytes in all)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_text(c.value, c.limit), c.expected);
    }
}

} // namespace
} // namespace zorvane::server::detail
