#include <gtest/gtest.h>

#include <string>

#include "vx_core/utils/utf8.hpp"

namespace {

using vx_core::utils::is_valid_utf8;
using vx_core::utils::valid_utf8_prefix;

TEST(Utf8, StrictDecodingStopsAtTheFirstBadSequence) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "BTCUSDT", 7},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 9},
        {"a lone continuation byte", "a\x80", 1},
        {"a cut sequence", "ab\xE2\x82", 2},
        {"an overlong slash", "x\xC0\xAF", 1},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0},
        {"a surrogate", "ok\xED\xA0\x80", 2},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"the largest code point", "\xF4\x8F\xBF\xBF", 4},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", 0},
        {"a bad byte inside a sequence", "\xE2\x28\xA1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_utf8_prefix(c.text), c.prefix);
        EXPECT_EQ(is_valid_utf8(c.text), c.prefix == c.text.size());
    }
}

// Long texts are checked 64 bytes and then a word at a time while they are
// plain ASCII: a sequence, good or bad, at any place against those edges is
// still found where it is.
TEST(Utf8, SequencesAreFoundAtEveryPlaceInALongText) {
    for (std::size_t lead = 0; lead < 200; ++lead) {
        SCOPED_TRACE(lead);
        const std::string ascii(lead, 'a');
        const std::string tail(20, 'z');
        // A good two-byte and four-byte sequence, then plain text again.
        const std::string good = ascii + "\xC3\xA9" + tail + "\xF0\x9F\x98\x80" + tail;
        EXPECT_EQ(valid_utf8_prefix(good), good.size());
        // A lone continuation byte, a cut sequence, a surrogate.
        EXPECT_EQ(valid_utf8_prefix(ascii + "\x80" + tail), lead);
        EXPECT_EQ(valid_utf8_prefix(ascii + "\xE2\x82" + tail), lead);
        EXPECT_EQ(valid_utf8_prefix(ascii + "\xED\xA0\x80" + tail), lead);
        // The same after a good sequence and more plain text.
        const std::string before = ascii + "\xC3\xA9" + tail;
        EXPECT_EQ(valid_utf8_prefix(before + "\xFF" + ascii), before.size());
    }
}

} // namespace
