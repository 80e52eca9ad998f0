#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/text_level.hpp"
#include "vx_core/json/json.hpp"

namespace {

using vx_exchanges::kit::TextLevel;
namespace market = vx_core::domain::exchanges::entities::market;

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
        R"([["1","-0"],["007.50","12345678.5"]])",           // a signed zero, eight integer digits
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

// A side read straight into unified levels, and the same side read as a
// sequence of TextLevel: the same levels (each an update) and the same
// refusal text.
struct UnifiedSide {
    std::vector<market::Level> levels;
};
struct PlainSide {
    std::vector<TextLevel> levels;
};

constexpr auto json_record(vx_core::json::For<UnifiedSide>) {
    namespace json = vx_core::json;
    return json::record("Side",
                        json::field("b", &UnifiedSide::levels).read_with<&vx_exchanges::kit::read_text_levels>());
}

constexpr auto json_record(vx_core::json::For<PlainSide>) {
    namespace json = vx_core::json;
    return json::record("Side", json::field("b", &PlainSide::levels));
}

// A level the book cannot take fails its message, read either way, with a
// text naming the value; nothing of the side is kept.
TEST(TextLevel, LevelsThatMakeNoSenseFailTheMessage) {
    struct Row {
        const char* side;
        const char* refusal;
    };
    const std::vector<Row> rows{
        {R"([["1","2"],["NaN","1"]])", "level price nan is not a finite number above 0"},
        {R"([["inf","1"]])", "level price inf is not a finite number above 0"},
        {R"([["-Infinity","1"]])", "level price -inf is not a finite number above 0"},
        {R"([["1e400","1"]])", "level price inf is not a finite number above 0"},
        {R"([["0","1"]])", "level price 0 is not a finite number above 0"},
        {R"([["-5","1"]])", "level price -5 is not a finite number above 0"},
        {R"([["65000.5","-1"]])", "level size -1 is not a finite number of at least 0"},
        {R"([["65000.5","nan"]])", "level size nan is not a finite number of at least 0"},
        {R"([["65000.5","inf"]])", "level size inf is not a finite number of at least 0"},
        {R"([["abc","1"]])", "invalid float literal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.side);
        for (const auto& side : {std::string(row.side), spaced(row.side)}) {
            const auto plain = vx_core::json::from_str<std::vector<TextLevel>>(side);
            ASSERT_FALSE(plain.has_value());
            EXPECT_NE(plain.error().to_string().find(row.refusal), std::string::npos) << plain.error().to_string();
            const auto unified = vx_core::json::from_str<UnifiedSide>(R"({"b":)" + side + "}");
            ASSERT_FALSE(unified.has_value());
            EXPECT_NE(unified.error().to_string().find(row.refusal), std::string::npos);
        }
    }
    // Zero sizes remove a level: they stay.
    const auto removal = vx_core::json::from_str<std::vector<TextLevel>>(R"([["65000.5","0"]])");
    ASSERT_TRUE(removal.has_value());
    EXPECT_EQ(removal->front(), (TextLevel{65000.5, 0.0}));
}

TEST(TextLevel, SidesReadAsUnifiedLevelsAsTheyReadAsTextLevels) {
    std::string deep = "[";
    for (int i = 0; i < 130; ++i)
        deep += (i > 0 ? "," : "") + std::string(R"([")") + std::to_string(65000 - i) + R"(.5","0.25"])";
    deep += "]";
    const std::string sides[] = {
        "[]", "[ \n ]", R"([["65000.5","1.125"]])", R"( [ ["1","2"] , ["3" , "4"] ] )", deep,
        R"(["1","2"])", R"([["1"]])", R"([["1","2","3"]])", R"([[1,"2"]])", R"([["a","2"]])",
        R"([["1","2"],])", R"([["1","2"])", R"({})", "null", R"([)",
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.substr(0, 60));
        const std::string text = R"({"b":)" + side + "}";
        auto unified = vx_core::json::from_str<UnifiedSide>(text);
        auto plain = vx_core::json::from_str<PlainSide>(text);
        ASSERT_EQ(unified.has_value(), plain.has_value());
        if (!plain) {
            EXPECT_EQ(unified.error().to_string(), plain.error().to_string());
            continue;
        }
        ASSERT_EQ(unified->levels.size(), plain->levels.size());
        for (std::size_t i = 0; i < plain->levels.size(); ++i)
            EXPECT_EQ(unified->levels[i],
                      (market::Level{plain->levels[i].price, plain->levels[i].size, market::LevelAction::Update}));
    }
    auto many = vx_core::json::from_str<UnifiedSide>(R"({"b":)" + deep + "}");
    ASSERT_TRUE(many.has_value());
    ASSERT_EQ(many->levels.size(), 130u);
    EXPECT_EQ(many->levels.back(), (market::Level{64871.5, 0.25, market::LevelAction::Update}));
}

} // namespace
