#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/text_params.hpp"

namespace {

using namespace vx_exchanges::kit;

TEST(TextParams, UnsignedIntegersAndTheirRefusals) {
    struct Case {
        std::string text;
        std::optional<int> value;
        std::string error;
    };
    const std::vector<Case> cases{
        {"0", 0, ""},
        {"50", 50, ""},
        {"+7", 7, ""},
        {"255", 255, ""},
        {"256", std::nullopt, "number too large to fit in target type"},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"-1", std::nullopt, "invalid digit found in string"},
        {"+", std::nullopt, "invalid digit found in string"},
        {"1.0", std::nullopt, "invalid digit found in string"},
        {" 1", std::nullopt, "invalid digit found in string"},
        {"abc", std::nullopt, "invalid digit found in string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_u8(c.text);
        if (c.value) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(*parsed, *c.value);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

TEST(TextParams, SignedAndWideIntegersHitTheirLimits) {
    EXPECT_EQ(parse_i64("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_i64("9223372036854775807").value(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parse_i64("9223372036854775808").error(), "number too large to fit in target type");
    EXPECT_EQ(parse_i64("-9223372036854775809").error(), "number too small to fit in target type");
    EXPECT_EQ(parse_u64("18446744073709551615").value(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parse_u64("18446744073709551616").error(), "number too large to fit in target type");
}

TEST(TextParams, BooleansAndFloats) {
    EXPECT_TRUE(parse_bool("true").value());
    EXPECT_FALSE(parse_bool("false").value());
    EXPECT_EQ(parse_bool("True").error(), "provided string was not `true` or `false`");
    EXPECT_EQ(parse_f64("100.50").value(), 100.5);
    EXPECT_EQ(parse_f64("1e3").value(), 1000.0);
    EXPECT_TRUE(std::isinf(parse_f64("inf").value()));
    EXPECT_EQ(parse_f64("").error(), "cannot parse float from empty string");
    EXPECT_EQ(parse_f64("1,000.5").error(), "invalid float literal");
    EXPECT_EQ(parse_f64(" 1").error(), "invalid float literal");
    EXPECT_EQ(quoted("a\"b"), "\"a\\\"b\"");
}

} // namespace
