#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/text_level.hpp"
#include "vx_core/json/json.hpp"

namespace {

using vx_exchanges::kit::TextLevel;

// The text with a blank after every bracket and comma: never the compact
// shape that is read in one go, so always the general way.
std::string spaced(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '[' || c == ',')
            out += ' ';
    }
    return out;
}

std::vector<std::uint64_t> bits(const std::vector<TextLevel>& levels) {
    std::vector<std::uint64_t> out;
    for (const auto& level : levels) {
        out.push_back(std::bit_cast<std::uint64_t>(level.price));
        out.push_back(std::bit_cast<std::uint64_t>(level.size));
    }
    return out;
}

// A book side read compactly and read with blanks gives the same levels, bit
// for bit, or the same refusal; the member after it shows the reading went
// on from the right place.
TEST(TextLevel, CompactLevelsReadAsTheGeneralWay) {
    const std::vector<std::string> sides{
        R"([["65000.5","1.125"],["64999","0.001"]])",
        R"([["-0","0"],["007.50","12345678.5"]])",           // zeros, eight integer digits
        R"([["0.00000000000000000000001","1"]])",              // past 10^22: the general rounding
        R"([["1e3","2"],["1\u002e5","2"]])",                   // an exponent, an escape
        R"([["1.","2"]])",                                      // Rust's float syntax
        R"([])",
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side);
        const auto compact = vx_core::json::from_str<std::vector<std::vector<TextLevel>>>("[" + side + ",[]]");
        const auto general =
            vx_core::json::from_str<std::vector<std::vector<TextLevel>>>("[" + spaced(side) + ",[]]");
        ASSERT_TRUE(compact.has_value()) << compact.error().to_string();
        ASSERT_TRUE(general.has_value()) << general.error().to_string();
        ASSERT_EQ(compact->size(), 2u);
        EXPECT_EQ(bits(compact->front()), bits(general->front()));
        EXPECT_TRUE(compact->back().empty());
    }
}

TEST(TextLevel, BrokenLevelsAreRefusedAsTheGeneralWayRefusesThem) {
    const std::vector<std::string> sides{
        R"([["65000.5"]])",             // one element
        R"([["65000.5","1","2"]])",     // three
        R"([[65000.5,"1"]])",           // a number, not a text
        R"([["65000.5",1]])",
        R"([["1.5x","2"]])",
        R"([["1.5","2x"]])",
        R"([["1.5","2")",               // cut short
        R"([["1.5""2"]])",
        R"([{"p":"1"}])",
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side);
        const auto compact = vx_core::json::from_str<std::vector<TextLevel>>(side);
        const auto general = vx_core::json::from_str<std::vector<TextLevel>>(spaced(side));
        ASSERT_FALSE(compact.has_value());
        ASSERT_FALSE(general.has_value());
        // The same refusal; only the column differs, by the blanks.
        const auto message = [](const std::string& text) { return text.substr(0, text.find(" at line")); };
        EXPECT_EQ(message(compact.error().to_string()), message(general.error().to_string()));
    }
}

} // namespace
