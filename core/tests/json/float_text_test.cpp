// The float texts: serde_json's (ryu) for JSON numbers, Rust's Display for
// plain decimal strings.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "vx_core/json/json.hpp"

namespace {

namespace json = vx_core::json;

// Tables of doubles and floats with exact expected texts pin down two renderings, the JSON number
// form and the plain decimal form, and a loop over random bit patterns checks that both read back
// unchanged. The two small helpers give a fresh string to a Writer, which appends to it, so the
// result holds the text of one value alone. Parsing is then checked against literals and strtod.
// The last tests turn to string escaping and compare the Writer with fixed texts and a byte by
// byte escape.
std::string f64(double value) {
    std::string out;
    json::Writer(out).number(value);
    return out;
}

// The parameter must stay a float: 0.1f has the shortest text 0.1 among floats, but widened to
// double it would need 0.10000000149011612.
std::string f32(float value) {
    std::string out;
    json::Writer(out).number(value);
    return out;
}

TEST(JsonFloatText, SerdeJsonForm) {
    struct Case {
        double value;
        std::string_view expected;
    };
    // Magnitude decides the form: 1e15 is written out with a trailing .0 and 1e16 gets an
    // exponent, while on the small side 1e-5 is written out and 1e-6 is not. The literal
    // 9007199254740993.0 is 2^53 + 1, which no double holds, so it is already 2^53 before the
    // Writer sees it. JSON has no NaN or infinity, hence null.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {-2.25, "-2.25"},
        {59.94, "59.94"},
        {123456.789, "123456.789"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {1e21, "1e21"},
        {12345678901234567890.0, "1.2345678901234567e19"},
        {0.0001, "0.0001"},
        {1e-5, "0.00001"},
        {1.2345e-5, "0.000012345"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(f64(c.value), c.expected);
    }
}

TEST(JsonFloatText, ShortTextAfterALongOne) {
    // Back to back, with no allocation in between, so a short text is
    // formatted where a long one just was.
    std::string out;
    out.reserve(4096);
    for (const double value : {1.7976931348623157e308, 0.1, -2.2250738585072014e-308, 1e-7, 1e21, 5e-324}) {
        json::append_f64(out, value);
        out.push_back(' ');
    }
    json::append_plain(out, 1.2345678901234568e-300);
    out.push_back(' ');
    json::append_plain(out, 1e21);
    // The first digit of 1.2345678901234568e-300 stands at the 300th decimal place, so 299 zeros
    // come between the point and the 1.
    EXPECT_EQ(out, "1.7976931348623157e308 0.1 -2.2250738585072014e-308 1e-7 1e21 5e-324 0." +
                       std::string(299, '0') + "12345678901234568 1000000000000000000000");
}

TEST(JsonFloatText, SerdeJsonFormForF32) {
    struct Case {
        float value;
        std::string_view expected;
    };
    // The limits differ from those for double: a float is written out up to 1e12 and down to 1e-6,
    // and takes an exponent at 1e13 and 1e-7.
    const Case cases[] = {
        {0.1f, "0.1"},          {1.0f, "1.0"},   {16777216.0f, "16777216.0"}, {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},        {1e-5f, "0.00001"}, {1e-6f, "0.000001"},      {1e-7f, "1e-7"},
        {3.4028235e38f, "3.4028235e38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(f32(c.value), c.expected);
    }
}

TEST(JsonFloatText, PlainDecimalForm) {
    struct Case {
        double value;
        std::string_view expected;
    };
    // Here whole numbers lose the .0, large and small values get zeros instead of an exponent, and
    // negative zero keeps its sign.
    const Case cases[] = {
        {0.5, "0.5"},
        {100.0, "100"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234.5, "-1234.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(json::plain_text(c.value), c.expected);
    }
    EXPECT_EQ(json::plain_text(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(JsonFloatText, EveryFormReadsBackToTheSameBits) {
    std::mt19937_64 random(20240329);
    for (int i = 0; i < 20000; ++i) {
        // Reinterpreting random bits spreads the values over all exponents, subnormals included.
        // About one pattern in 2048 is NaN or an infinity, whose text is not a number and could
        // not be read back.
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        for (const std::string& text : {f64(value), json::plain_text(value)}) {
            auto back = json::from_str<double>(text);
            ASSERT_TRUE(back) << text << ": " << back.error();
            // Comparing bits tells -0.0 from 0.0, which == would accept as equal.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value)) << text;
        }
    }
}

TEST(JsonFloatText, DecimalTextToDouble) {
    struct Case {
        std::string_view text;
        bool ok;
        double expected;
    };
    // Underflow is accepted as zero, overflow is refused. 9007199254740993 lies halfway between
    // two doubles and goes to the even one, 2^53. 2.4703282292062328e-324 is just over half the
    // smallest subnormal, so it rounds up to that and not down to zero.
    const Case cases[] = {
        {"17071.5", true, 17071.5},
        {"-0.00012", true, -0.00012},
        {"1600.00", true, 1600.0},
        {"007", true, 7.0},
        {"1e22", true, 1e22},
        {"1e23", true, 1e23}, // past the exact powers: the general path
        {"9007199254740993", true, 9007199254740992.0},
        {"0.1000000000000000055511151231257827", true, 0.1},
        {"2.4703282292062328e-324", true, 5e-324},
        {"1e-400", true, 0.0},
        {"1e400", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {".5", false, 0},
        {"1.5x", false, 0},
        {"1e", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a success that stored nothing would fail the comparison.
        double value = -1;
        EXPECT_EQ(json::parse_f64(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.expected);
        }
    }
    // Both paths agree with the correctly rounded reading.
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t digits = random() % 100000000000ULL;
        // The cast comes before the subtraction because random() is unsigned and would wrap below
        // zero; the scale runs from -15 to 14.
        const int scale = static_cast<int>(random() % 30) - 15;
        const std::string text = std::to_string(digits) + "e" + std::to_string(scale);
        double fast = 0;
        ASSERT_TRUE(json::parse_f64(text, fast)) << text;
        ASSERT_EQ(fast, std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(JsonFloatText, StringEscapes) {
    EXPECT_EQ(json::to_string(std::string("a\"b\\c/\b\f\n\r\t\x01\x1f\x7f\xC3\xA9")),
              "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\"");
    std::string all;
    for (int c = 0; c < 128; ++c)
        all.push_back(static_cast<char>(c));
    auto back = json::from_str<std::string>(json::to_string(all));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, all);
}

// The writer skips plain runs many bytes at a time: every byte at every
// place, in texts shorter and longer than its strides, comes out as a byte
// by byte escape gives it, as a value and as a key.
TEST(JsonFloatText, EveryByteIsEscapedWhereverItStands) {
    const auto escaped = [](std::string_view text) {
        std::string out = "\"";
        for (const char ch : text) {
            // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20
            // test as control characters.
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                    out += fmt::format("\\u{:04x}", c);
                else
                    out.push_back(ch);
            }
        }
        return out + "\"";
    };
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(byte);
                std::string out = "{";
                json::Writer writer(out);
                writer.key(text);
                writer.string(text);
                // The brace is put in by hand and never closed, so the expected text ends right
                // after the value.
                ASSERT_EQ(out, "{" + escaped(text) + ":" + escaped(text)) << "byte " << byte << " at " << at;
            }
        }
    }
    std::string empty;
    json::Writer writer(empty);
    writer.key("");
    writer.string("");
    EXPECT_EQ(empty, "\"\":\"\"");
}

} // namespace
