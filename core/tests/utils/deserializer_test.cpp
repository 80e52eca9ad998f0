#include <gtest/gtest.h>
#include <bit>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <cmath>
#include <limits>

#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace test_records {

namespace json = vx_core::json;
namespace de = vx_core::utils::deserializer;

// One field per reader; each reads the "v" of {"v": ...}.
template <typename T, auto Reader>
struct One {
    T v{};
};

template <typename T, auto Reader>
constexpr auto json_record(json::For<One<T, Reader>>) {
    return json::record("One", json::field("v", &One<T, Reader>::v).template read_with<Reader>());
}

using Float = One<double, &de::string_or_float::deserialize>;
using FloatOpt = One<std::optional<double>, &de::string_or_float_opt::deserialize>;
using I64 = One<std::int64_t, &de::string_or_i64::deserialize>;
using U64 = One<std::uint64_t, &de::string_or_u64::deserialize>;
using U64Opt = One<std::optional<std::uint64_t>, &de::string_or_u64_opt::deserialize>;
using Bool = One<bool, &de::string_or_bool::deserialize>;
using StrU64 = One<std::uint64_t, &de::de_str<std::uint64_t>>;
using StrF64 = One<double, &de::de_str<double>>;
using StrBool = One<bool, &de::de_str<bool>>;
using StrI8 = One<std::int8_t, &de::de_str<std::int8_t>>;
using BlankF64 = One<std::optional<double>, &de::de_str_accept_blank<double>>;
using BlankU64 = One<std::optional<std::uint64_t>, &de::de_str_accept_blank<std::uint64_t>>;

} // namespace test_records

namespace {

using namespace test_records;

// Reads {"v": <value>}; the value or the error message without its position.
template <typename R>
std::expected<decltype(R::v), std::string> read(std::string_view value) {
    const auto record = json::from_str<R>("{\"v\":" + std::string(value) + "}");
    if (!record)
        return std::unexpected(record.error().message());
    return record->v;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StringOrFloat, Shapes) {
    struct Case {
        std::string_view value;
        std::expected<double, std::string> expected;
    };
    const Case cases[] = {
        {"0.5", 0.5},
        {"\"0.5\"", 0.5},
        {"\"1,000.25\"", 1000.25},
        {"\"1,2\"", 12.0},
        {"\"INF\"", kInf},
        {"\"-inf\"", -kInf},
        {"\"Infinity\"", kInf},
        {"3", 3.0},
        {"-7", -7.0},
        {"\"1e3\"", 1000.0},
        {"\"+.5\"", 0.5},
        {"\"\"", std::unexpected("error while parsing a float")},
        {"\"abc\"", std::unexpected("error while parsing a float")},
        {"\" 1\"", std::unexpected("error while parsing a float")},
        {"\"1e\"", std::unexpected("error while parsing a float")},
        {"null", std::unexpected("data did not match any variant of untagged enum StringOrFloat")},
        {"true", std::unexpected("data did not match any variant of untagged enum StringOrFloat")},
        {"[1]", std::unexpected("data did not match any variant of untagged enum StringOrFloat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read<Float>(c.value), c.expected);
    }
    const auto nan = read<Float>("\"NaN\"");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    // The error takes the position of the record that holds the field.
    EXPECT_EQ(json::from_str<Float>(R"({"v":"x"})").error().to_string(), "error while parsing a float at line 1 column 9");
}

TEST(StringOrFloatOpt, Shapes) {
    struct Case {
        std::string_view value;
        std::expected<std::optional<double>, std::string> expected;
    };
    const Case cases[] = {
        {"\"\"", std::nullopt},
        {"\"UNKNOWN\"", std::nullopt},
        {"null", std::nullopt},
        {"\"2.5\"", 2.5},
        {"\"1,000\"", 1000.0},
        {"\"INF\"", kInf},
        {"4", 4.0},
        {"\"abc\"", std::unexpected("error while parsing a float")},
        {"\"unknown\"", std::unexpected("error while parsing a float")},
        {"{}", std::unexpected("data did not match any variant of untagged enum StringOrFloatOpt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read<FloatOpt>(c.value), c.expected);
    }
}

TEST(StringOrFloatOpt, Writer) {
    struct Case {
        std::optional<double> value;
        std::string_view text;
    };
    const Case cases[] = {{std::nullopt, "null"},      {100.0, "\"100\""},       {0.5, "\"0.5\""},
                          {1e-7, "\"0.0000001\""},     {kInf, "\"inf\""},        {-2.25, "\"-2.25\""},
                          {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""}};
    for (const auto& c : cases) {
        std::string out;
        json::Writer writer(out);
        de::string_or_float_opt::serialize(writer, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(StringOrIntegers, Shapes) {
    using I = std::expected<std::int64_t, std::string>;
    const std::pair<std::string_view, I> i64_cases[] = {
        {"\"-42\"", -42},
        {"-42", -42},
        {"\"+7\"", 7},
        {"\"INF\"", std::numeric_limits<std::int64_t>::max()},
        {"\"9223372036854775808\"", std::unexpected("number too large to fit in target type")},
        {"\"-9223372036854775809\"", std::unexpected("number too small to fit in target type")},
        {"\"1,000\"", std::unexpected("invalid digit found in string")},
        {"\"\"", std::unexpected("cannot parse integer from empty string")},
        {"\"-\"", std::unexpected("invalid digit found in string")},
        {"1.5", std::unexpected("data did not match any variant of untagged enum StringOrI64")},
        {"9223372036854775808", std::unexpected("data did not match any variant of untagged enum StringOrI64")},
        {"null", std::unexpected("data did not match any variant of untagged enum StringOrI64")},
    };
    for (const auto& [value, expected] : i64_cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(read<I64>(value), expected);
    }

    using U = std::expected<std::uint64_t, std::string>;
    const std::pair<std::string_view, U> u64_cases[] = {
        {"\"18446744073709551615\"", std::numeric_limits<std::uint64_t>::max()},
        {"\"INF\"", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"\"18446744073709551616\"", std::unexpected("number too large to fit in target type")},
        {"\"-1\"", std::unexpected("invalid digit found in string")},
        {"-1", std::unexpected("data did not match any variant of untagged enum StringOrU64")},
        {"2.0", std::unexpected("data did not match any variant of untagged enum StringOrU64")},
    };
    for (const auto& [value, expected] : u64_cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(read<U64>(value), expected);
    }

    using UO = std::expected<std::optional<std::uint64_t>, std::string>;
    const std::pair<std::string_view, UO> opt_cases[] = {
        {"\"\"", std::nullopt},
        {"null", std::nullopt},
        {"\"UNKNOWN\"", std::nullopt},
        {"\"7\"", 7u},
        {"7", 7u},
        {"\"INF\"", std::numeric_limits<std::uint64_t>::max()},
        {"\"x7\"", std::unexpected("invalid digit found in string")},
        {"-7", std::unexpected("data did not match any variant of untagged enum StringOrU64Opt")},
    };
    for (const auto& [value, expected] : opt_cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(read<U64Opt>(value), expected);
    }
}

TEST(StringOrBool, Shapes) {
    using B = std::expected<bool, std::string>;
    const std::pair<std::string_view, B> cases[] = {
        {"true", true},
        {"false", false},
        {"\"true\"", true},
        {"\"false\"", false},
        {"\"True\"", std::unexpected("provided string was not `true` or `false`")},
        {"1", std::unexpected("data did not match any variant of untagged enum StringOrBool")},
        {"null", std::unexpected("data did not match any variant of untagged enum StringOrBool")},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(read<Bool>(value), expected);
    }
}

TEST(DeStr, RequiresAStringAndTheTargetSyntax) {
    EXPECT_EQ(read<StrU64>("\"5\""), 5u);
    EXPECT_EQ(read<StrU64>("5"), std::unexpected(std::string("invalid type: integer `5`, expected a string")));
    EXPECT_EQ(read<StrF64>("\"1e3\""), 1000.0);
    EXPECT_EQ(read<StrF64>("\"\""), std::unexpected(std::string("cannot parse float from empty string")));
    EXPECT_EQ(read<StrF64>("\"1,0\""), std::unexpected(std::string("invalid float literal")));
    EXPECT_EQ(read<StrBool>("\"false\""), false);
    EXPECT_EQ(read<StrBool>("\"yes\""), std::unexpected(std::string("provided string was not `true` or `false`")));
    EXPECT_EQ(read<StrI8>("\"-128\""), -128);
    EXPECT_EQ(read<StrI8>("\"128\""), std::unexpected(std::string("number too large to fit in target type")));

    EXPECT_EQ(*read<BlankF64>("\"\""), std::optional<double>());
    EXPECT_EQ(*read<BlankF64>("\"1e3\""), std::optional<double>(1000.0));
    EXPECT_EQ(*read<BlankU64>("\"\""), std::optional<std::uint64_t>());
    EXPECT_EQ(*read<BlankU64>("\"12\""), std::optional<std::uint64_t>(12));
    EXPECT_EQ(read<BlankU64>("null").error(), "invalid type: null, expected a string");
}

// A quoted price is read where it stands; the result, the error and where
// the reader goes on must be those of reading it as a string first.
TEST(DeStr, QuotedDecimalsReadWhereTheyStandAsAnyOtherText) {
    struct Case {
        std::string value; // the JSON after "v":
        std::expected<double, std::string> expected;
    };
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    const std::vector<Case> cases{
        {R"("65000.5")", 65000.5},
        {R"(  "1.125"  )", 1.125},
        {R"("-0.0001")", -0.0001},
        {R"("-0")", -0.0},
        {R"("007")", 7.0},
        {R"("9007199254740993")", 9007199254740992.0},      // past 2^53: the general path rounds it
        {R"("12345678901234567890.5")", 12345678901234567890.5}, // past 19 digits
        {R"("0.00000000000000000000001")", 1e-23},           // past 10^22
        {R"("1e3")", 1000.0},
        {R"("1.50")", 1.5},                               // an escape: the string is read first
        {R"("1.")", 1.0},                                      // Rust's float syntax takes it
        {R"("1.5x")", std::unexpected(std::string("invalid float literal at line 1 column 11"))},
        {R"(" 1.5")", std::unexpected(std::string("invalid float literal at line 1 column 11"))},
        {R"("-")", std::unexpected(std::string("invalid float literal at line 1 column 8"))},
        {R"("")", std::unexpected(std::string("cannot parse float from empty string at line 1 column 7"))},
        {R"("1.5)", std::unexpected(std::string("invalid float literal at line 1 column 11"))}, // up to the next quote
        {R"(1.5)", std::unexpected(std::string("invalid type: floating point `1.5`, expected a string at line 1 column 8"))},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        // A member after the value shows where the reader went on.
        const auto record = json::from_str<StrF64>("{\"v\":" + value + ",\"w\":[1,\"x\"]}");
        if (!expected) {
            ASSERT_FALSE(record.has_value());
            EXPECT_EQ(record.error().to_string(), expected.error());
            continue;
        }
        ASSERT_TRUE(record.has_value()) << record.error().to_string();
        EXPECT_EQ(bits(record->v), bits(*expected));
    }
}

TEST(ParseFloatText, Syntax) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    const Case cases[] = {{"1", 1.0},        {"-1.5", -1.5},      {"1.", 1.0},        {".5", 0.5},
                          {"1E-2", 0.01},    {"+inf", kInf},      {"INFINITY", kInf}, {"1e400", kInf},
                          {"1e-400", 0.0},   {".", std::nullopt}, {"e5", std::nullopt}, {"1.2.3", std::nullopt},
                          {"0x10", std::nullopt}, {"nan(1)", std::nullopt}, {"--1", std::nullopt},
                          // Near the shape of the plain-decimal fast path, on either side of it.
                          {"", std::nullopt},     {"-", std::nullopt},   {"-.5", -0.5},      {"+1.5", 1.5},
                          {"007.50", 7.5},        {"1e", std::nullopt},  {"1.5e", std::nullopt}, {"1.2e3", 1200.0},
                          {" 1", std::nullopt},   {"1 ", std::nullopt},  {"1..5", std::nullopt}, {"1.-2", std::nullopt},
                          {"1.5x", std::nullopt}, {"-1.", -1.0},         {"12345678901234567890", 12345678901234567890.0},
                          {"0.00000000000000000000001", 1e-23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(de::parse_float_text(c.text), c.expected);
    }
}

// Prices and sizes take a fast path; it must round exactly as the general
// parser does, at the edges of where it applies (2^53, 10^22, 19 digits) too.
TEST(ParseFloatText, FastPathRoundsAsTheGeneralParser) {
    std::vector<std::string> texts{"9007199254740992",   "9007199254740993",  "9007199254740992.5",
                                   "1e22",               "1e23",              "123456789012345678.9",
                                   "0.0000000000000000000001", "65000.5",       "0.125",
                                   "4.35",               "-0.0",              "1234567890123456789",
                                   // Seven and eight digits on either side of the point.
                                   "1234567.1234567",    "12345678.1234567",  "1234567.12345678",
                                   "9999999.9999999",    "0.0000001",         "0000000.5",
                                   "7",                  "-65000",            "0.05"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 20'000; ++i) {
        // Short and long integer parts alike.
        std::string text = std::to_string(random() % (i % 2 == 0 ? 100'000'000ULL : 10'000'000'000'000'000ULL));
        const auto fraction = random() % 12;
        if (fraction > 0)
            text += "." + std::string(random() % 3, '0') +
                    std::to_string(random() % 1'000'000'000'000ULL).substr(0, fraction);
        texts.push_back(std::move(text));
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        double expected = 0;
        const std::string_view body = text[0] == '-' ? std::string_view(text).substr(1) : std::string_view(text);
        std::from_chars(body.data(), body.data() + body.size(), expected);
        if (text[0] == '-')
            expected = -expected;
        const auto parsed = de::parse_float_text(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(expected));
        // Quoted inside a document, with more text after it, as a price
        // arrives.
        const auto quoted = json::from_str<StrF64>("{\"v\":\"" + text + "\",\"w\":[1,\"x\"]}");
        ASSERT_TRUE(quoted.has_value()) << quoted.error().to_string();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(quoted->v), std::bit_cast<std::uint64_t>(expected));
    }
}

} // namespace
