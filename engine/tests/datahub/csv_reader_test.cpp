#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <cstdint>
#include <variant>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorvane/datahub/csv/detail/csv_reader.hpp"

namespace zorvane::datahub::csv::detail {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// All records, or the error text of the first the reader rejects.
std::variant<Rows, std::string> read_all(std::string_view text) {
    CsvReader reader(text);
    Rows rows;
    std::vector<std::string> row;
    for (;;) {
        auto more = reader.next(row);
        if (!more)
            return more.error().message();
        if (!*more)
            return rows;
        rows.push_back(row);
    }
}

struct ReaderCase {
    const char* name;
    std::string text;
    std::variant<Rows, std::string> expected;
};

TEST(CsvReader, ReadsRecordsAsPlainCsv) {
    const ReaderCase cases[] = {
        {"empty input", "", Rows{}},
        {"one record without line end", "a,b", Rows{{"a", "b"}}},
        {"line ends LF CRLF and CR", "a,b\nc,d\r\ne,f\rg,h\n", Rows{{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
        {"empty lines are skipped", "\n\na,b\n\n\r\nc,d\n\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"quoted field keeps commas, line breaks and doubled quotes", "\"x,y\",\"say \"\"hi\"\"\",\"1\n2\"\nq,r,s\n",
         Rows{{"x,y", "say \"hi\"", "1\n2"}, {"q", "r", "s"}}},
        {"blanks are kept", " a , b\n", Rows{{" a ", " b"}}},
        {"trailing comma makes an empty field", "a,\nb,\n", Rows{{"a", ""}, {"b", ""}}},
        {"text after a closing quote is kept", "\"ab\"c,d\n", Rows{{"abc", "d"}}},
        {"quote inside an unquoted field is literal", "a\"b,c\n", Rows{{"a\"b", "c"}}},
        {"byte order mark is dropped", "\xEF\xBB\xBF" "a,b\n", Rows{{"a", "b"}}},
        {"UTF-8 text passes", "\xC3\xA9,\xE2\x82\xAC\n", Rows{{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"fewer fields than the first record", "a,b,c\nd,e,f\ng,h\n",
         std::string("CSV error: record 2 (line: 3, byte: 12): found record with 2 fields, but the previous record "
                     "has 3 fields")},
        {"more fields than the first record", "a\n\nb,c\n",
         std::string("CSV error: record 1 (line: 3, byte: 3): found record with 2 fields, but the previous record "
                     "has 1 fields")},
        {"invalid UTF-8", "a,b\nc,d\xFF\n",
         std::string("CSV parse error: record 1 (line 2, field: 1, byte: 4): invalid utf-8: invalid UTF-8 in field 1 "
                     "near byte index 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.text), c.expected);
    }
}

template <typename T>
struct NumberCase {
    const char* text;
    std::variant<T, std::string> expected;
};

template <typename T, typename F>
void check_numbers(F parse, std::initializer_list<NumberCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const auto parsed = parse(c.text);
        if (std::holds_alternative<T>(c.expected)) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
            EXPECT_EQ(*parsed, std::get<T>(c.expected));
        } else {
            ASSERT_FALSE(parsed.has_value()) << *parsed;
            EXPECT_EQ(parsed.error().message(), std::get<std::string>(c.expected));
        }
    }
}

const std::string kInvalidDigit = "invalid digit found in string";
const std::string kEmptyInt = "cannot parse integer from empty string";
const std::string kTooLarge = "number too large to fit in target type";

TEST(CsvNumbers, SignedIntegers) {
    check_numbers<std::int64_t>(parse_i64, {
                                               {"0", std::int64_t{0}},
                                               {"1704067200000", 1704067200000},
                                               {"+7", 7},
                                               {"-7", -7},
                                               {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                                               {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                                               {"9223372036854775808", kTooLarge},
                                               {"-9223372036854775809", std::string("number too small to fit in target type")},
                                               {"", kEmptyInt},
                                               {"-", kInvalidDigit},
                                               {" 1", kInvalidDigit},
                                               {"1 ", kInvalidDigit},
                                               {"1.0", kInvalidDigit},
                                               {"open_time", kInvalidDigit},
                                           });
}

TEST(CsvNumbers, UnsignedIntegers) {
    check_numbers<std::uint64_t>(parse_u64, {
                                                {"0", std::uint64_t{0}},
                                                {"+12", std::uint64_t{12}},
                                                {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                                                {"18446744073709551616", kTooLarge},
                                                {"-1", kInvalidDigit},
                                                {"+", kInvalidDigit},
                                                {"", kEmptyInt},
                                            });
}

TEST(CsvNumbers, Floats) {
    const std::string invalid = "invalid float literal";
    check_numbers<double>(parse_f64, {
                                         {"42000.5", 42000.5},
                                         {"-0.25", -0.25},
                                         {"+3", 3.0},
                                         {"3e1", 30.0},
                                         {"1.5E-2", 0.015},
                                         {".5", 0.5},
                                         {"5.", 5.0},
                                         {"inf", std::numeric_limits<double>::infinity()},
                                         {"-Infinity", -std::numeric_limits<double>::infinity()},
                                         {"1e400", std::numeric_limits<double>::infinity()},
                                         {"", std::string("cannot parse float from empty string")},
                                         {" 1.0", invalid},
                                         {"1.0 ", invalid},
                                         {"1e", invalid},
                                         {".", invalid},
                                         {"0x10", invalid},
                                         {"1,5", invalid},
                                         {"nan(1)", invalid},
                                     });
    const auto nan = parse_f64("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// Plain decimals take a shortcut; it must give the correctly rounded value, bit
// for bit, as strtod does, up to its 15 digits and past them.
TEST(CsvNumbers, PlainDecimalsReadExactlyAsStrtodDoes) {
    std::vector<std::string> texts = {"0",     "0.0",  "-0.0", "000123.4500", "999999999999999", "9999999999999999",
                                      "0.1",   "0.3",  "1.005", "42006.44",   "0.000000000000001",
                                      "123456789012345.", ".123456789012345", "1234567.89012345678", "7.0e0"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 17);
        const int point = static_cast<int>(random() % (digits + 1));
        std::string text;
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto parsed = parse_f64(text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(expected));
    }
}

} // namespace
} // namespace zorvane::datahub::csv::detail
