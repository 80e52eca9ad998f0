// Every reading fault against the exact text serde_json gives for it,
// position included.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_records.hpp"
#include "vx_core/json/raw.hpp"

namespace {

using namespace json_test;

template <typename T>
std::string outcome(std::string_view text) {
    auto result = json::from_str<T>(text);
    return result ? std::string("ok") : result.error().to_string();
}

template <typename T, typename R>
std::string outcome_with(std::string_view text) {
    auto result = json::from_str<T, R>(text);
    return result ? std::string("ok") : result.error().to_string();
}

struct FaultCase {
    const char* name;
    std::string_view input;
    std::string (*read)(std::string_view);
    std::string_view expected;
};

using vx_core::json::Reader;

const FaultCase kCases[] = {
    // Records: fields.
    {"missing field", R"({})", outcome<One>, "missing field `a` at line 1 column 2"},
    {"first missing in declaration order", R"({"p":1,"x":2})", outcome<Pair>,
     "missing field `s` at line 1 column 13"},
    {"missing after a line break", "{\n}", outcome<One>, "missing field `a` at line 2 column 1"},
    {"duplicate field", R"({"a":1,"a":2})", outcome<One>, "duplicate field `a` at line 1 column 10"},
    {"duplicate through an alias", R"({"symbol":"X","s":"Y","open":1})", outcome<Kline>,
     "duplicate field `symbol` at line 1 column 17"},
    // Columns count bytes, as serde_json's do: "é" is two.
    {"column after non-ASCII text", "{\"\xC3\xA9\":1,\"a\":1,\"a\":2}", outcome<One>,
     "duplicate field `a` at line 1 column 17"},
    {"duplicate on line 3", "{\n  \"a\": 1,\n  \"a\": 2\n}", outcome<One>,
     "duplicate field `a` at line 3 column 5"},
    {"unknown field, two expected", R"({"a":1,"z":2})", outcome<Strict2>,
     "unknown field `z`, expected `a` or `b` at line 1 column 10"},
    {"unknown field, three expected", R"({"z" :1})", outcome<Strict3>,
     "unknown field `z`, expected one of `a`, `b`, `c` at line 1 column 5"},
    {"unknown field skipped", R"({"z":[1,{"q":[]}],"a":1})", outcome<One>, "ok"},
    {"skipped value must be well-formed", R"({"z":[1,],"a":1})", outcome<One>,
     "expected value at line 1 column 9"},
    {"optional may be absent", R"({"p":1})", outcome<Opt>, "ok"},
    {"optional may be null", R"({"x":null,"p":1})", outcome<Opt>, "ok"},

    // Records: wrong kinds and numbers.
    {"negative into u64", R"({"a":-1})", outcome<One>,
     "invalid value: integer `-1`, expected u64 at line 1 column 7"},
    {"float into u64", R"({"a":1.5})", outcome<One>,
     "invalid type: floating point `1.5`, expected u64 at line 1 column 8"},
    {"string into u64", R"({"a":"5"})", outcome<One>,
     "invalid type: string \"5\", expected u64 at line 1 column 8"},
    {"null into u64", R"({"a":null})", outcome<One>,
     "invalid type: null, expected u64 at line 1 column 9"},
    {"bool into u64", R"({"a":true})", outcome<One>,
     "invalid type: boolean `true`, expected u64 at line 1 column 9"},
    {"sequence into u64", R"({"a":[1]})", outcome<One>,
     "invalid type: sequence, expected u64 at line 1 column 5"},
    {"map into u64", R"({"a":{}})", outcome<One>, "invalid type: map, expected u64 at line 1 column 5"},
    {"u64 max + 1", R"({"a":18446744073709551616})", outcome<One>,
     "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 25"},
    {"u64 max", R"({"a":18446744073709551615})", outcome<One>, "ok"},
    {"minus zero into u64", R"({"a":-0})", outcome<One>,
     "invalid type: floating point `-0.0`, expected u64 at line 1 column 7"},
    {"u8 out of range", R"({"p":300})", outcome<Opt>,
     "invalid value: integer `300`, expected u8 at line 1 column 8"},
    {"i32 out of range", R"({"x":-2147483649,"p":1})", outcome<Opt>,
     "invalid value: integer `-2147483649`, expected i32 at line 1 column 16"},
    {"number into a string", R"({"s":1,"f":2})", outcome<Pair>,
     "invalid type: integer `1`, expected a string at line 1 column 6"},
    {"text shown as Rust's debug form", R"({"s":"x","f":"a\"b\n"})", outcome<Pair>,
     "invalid type: string \"a\\\"b\\n\", expected f64 at line 1 column 21"},
    {"number out of range", R"({"s":"x","f":1e400})", outcome<Pair>,
     "number out of range at line 1 column 18"},
    {"tiny number reads as zero", R"({"s":"x","f":1e-400})", outcome<Pair>, "ok"},

    // Records: other shapes.
    {"record given a string", R"("x")", outcome<One>,
     "invalid type: string \"x\", expected struct One at line 1 column 3"},
    {"record given null", "null", outcome<One>, "invalid type: null, expected struct One at line 1 column 4"},
    {"array form, short", R"([])", outcome<One>,
     "invalid length 0, expected struct One with 1 elements at line 1 column 2"},
    {"array form, long", R"([1,2])", outcome<One>, "trailing characters at line 1 column 4"},
    {"array form, optional without default is required", R"([null])", outcome<Opt>,
     "invalid length 1, expected struct Opt with 2 elements at line 1 column 6"},
    {"array form, default may be short", R"(["x"])", outcome<WithDefault>, "ok"},
    {"array form, default still needs the others", R"([])", outcome<WithDefault>,
     "invalid length 0, expected struct WithDefault with 2 elements at line 1 column 2"},
    {"array form turned off", R"([1])", outcome<ObjectOnly>,
     "invalid type: sequence, expected struct ObjectOnly at line 1 column 0"},
    {"nested record, error inside an element", R"({"one":{"a":1},"many":[{"a":1},{}]})",
     outcome<Nested>, "missing field `a` at line 1 column 33"},
    {"nested record, wrong element", R"({"one":{"a":1},"many":[1]})", outcome<Nested>,
     "invalid type: integer `1`, expected struct One at line 1 column 24"},
    {"list given a map", R"({"one":{"a":1},"many":{}})", outcome<Nested>,
     "invalid type: map, expected a sequence at line 1 column 22"},
    {"custom reader error placed after the value", R"({"f":"abc","s":"x"})", outcome<Lenient>,
     "error while parsing a float at line 1 column 10"},
    {"custom reader error before the closing brace", R"({"s":"x","f":"abc"})", outcome<Lenient>,
     "error while parsing a float at line 1 column 19"},
    {"custom reader, untagged failure", R"({"f":[1],"s":"x"})", outcome<Lenient>,
     "data did not match any variant of untagged enum StringOrFloat at line 1 column 8"},

    // Syntax.
    {"empty input", "", outcome<One>, "EOF while parsing a value at line 1 column 0"},
    {"whitespace only", " \n ", outcome<One>, "EOF while parsing a value at line 2 column 1"},
    {"trailing characters", R"({"a":1} x)", outcome<One>, "trailing characters at line 1 column 9"},
    {"trailing whitespace is fine", "{\"a\":1} \r\n\t", outcome<One>, "ok"},
    {"EOF in an object", R"({"a":1)", outcome<One>, "EOF while parsing an object at line 1 column 6"},
    {"EOF after a key", R"({"a")", outcome<One>, "EOF while parsing an object at line 1 column 4"},
    {"EOF after a comma", R"({"a":1,)", outcome<One>, "EOF while parsing a value at line 1 column 7"},
    {"trailing comma in an object", R"({"a":1,})", outcome<One>, "trailing comma at line 1 column 8"},
    {"missing colon", R"({"a" 1})", outcome<One>, "expected `:` at line 1 column 6"},
    {"missing comma in an object", R"({"a":1 "b":2})", outcome<One>,
     "expected `,` or `}` at line 1 column 8"},
    {"key not a string", R"({1:2})", outcome<One>, "key must be a string at line 1 column 2"},
    {"broken literal", R"({"a":tru})", outcome<One>, "expected ident at line 1 column 9"},
    {"EOF in a literal", R"({"a":nu)", outcome<One>, "EOF while parsing a value at line 1 column 7"},
    {"not a value", R"({"a":x})", outcome<One>, "expected value at line 1 column 6"},
    {"leading zero", R"({"a":01})", outcome<One>, "invalid number at line 1 column 7"},
    {"no digit after the point", R"({"a":1.})", outcome<One>, "invalid number at line 1 column 8"},
    {"EOF after the point", R"({"a":1.)", outcome<One>, "EOF while parsing a value at line 1 column 7"},
    {"lone minus", R"({"a":-})", outcome<One>, "invalid number at line 1 column 7"},
    {"no digit in the exponent", R"({"a":1e})", outcome<One>, "invalid number at line 1 column 8"},
    {"EOF in a string", R"({"s":"ab)", outcome<Pair>, "EOF while parsing a string at line 1 column 8"},
    {"control character in a string", "{\"s\":\"a\x01b\"}", outcome<Pair>,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
    {"invalid escape", R"({"s":"\q"})", outcome<Pair>, "invalid escape at line 1 column 8"},
    {"bad hex digit", R"({"s":"\u00g0"})", outcome<Pair>, "invalid escape at line 1 column 11"},
    {"EOF in a hex escape", R"({"s":"\u00)", outcome<Pair>,
     "EOF while parsing a string at line 1 column 10"},
    {"lone trailing surrogate", R"({"s":"\uDC00"})", outcome<Pair>,
     "lone leading surrogate in hex escape at line 1 column 12"},
    {"leading surrogate without its pair", R"({"s":"\uD800x"})", outcome<Pair>,
     "unexpected end of hex escape at line 1 column 13"},
    {"leading surrogate with a non-trailing one", R"({"s":"\uD800\u0041"})", outcome<Pair>,
     "lone leading surrogate in hex escape at line 1 column 18"},
    {"invalid UTF-8", "{\"s\":\"\xC3\x28\",\"f\":1}", outcome<Pair>,
     "invalid unicode code point at line 1 column 9"},
    {"trailing comma in a list", R"([1,])", outcome<std::vector<std::uint64_t>>,
     "trailing comma at line 1 column 4"},
    {"missing comma in a list", R"([1 2])", outcome<std::vector<std::uint64_t>>,
     "expected `,` or `]` at line 1 column 4"},
    {"EOF in a list", R"([1,2)", outcome<std::vector<std::uint64_t>>,
     "EOF while parsing a list at line 1 column 4"},
    {"leading comma in a list", R"([,1])", outcome<std::vector<std::uint64_t>>,
     "expected value at line 1 column 2"},
    {"fixed array short", R"([1])", outcome<std::array<int, 2>>,
     "invalid length 1, expected an array of length 2 at line 1 column 3"},
    {"map given a list", R"([1])", outcome<std::map<std::string, int>>,
     "invalid type: sequence, expected a map at line 1 column 0"},

    // Enums.
    {"enum spelling", R"("p")", outcome<OptionType>, "ok"},
    {"unknown variant, two names", R"("PuT")", outcome<OptionType>,
     "unknown variant `PuT`, expected `Put` or `Call` at line 1 column 5"},
    {"unknown variant, three names", R"("add")", outcome<LevelAction>,
     "unknown variant `add`, expected one of `Add`, `Remove`, `Update` at line 1 column 5"},
    {"enum given a number", "5", outcome<OptionType>, "expected value at line 1 column 1"},
    {"enum object form", R"({"Call":null})", outcome<OptionType>, "ok"},
    {"enum object form with a value", R"({"Put":1})", outcome<OptionType>,
     "invalid type: integer `1`, expected unit at line 1 column 8"},
    {"enum object form with more keys", R"({"Put":null,"x":1})", outcome<OptionType>,
     "expected value at line 1 column 11"},
    {"enum object form, key not a name", R"({"Nope":null})", outcome<OptionType>,
     "unknown variant `Nope`, expected `Put` or `Call` at line 1 column 7"},

    // Untagged.
    {"untagged at the top has no position", "true", outcome<NumberOrText>,
     "data did not match any variant of untagged enum StringOrFloat"},
    {"untagged in a record", R"({"v":true})", outcome<Holder>,
     "data did not match any variant of untagged enum StringOrFloat at line 1 column 10"},
    {"untagged in a list", R"(["1",true,"2"])", outcome<std::vector<NumberOrText>>,
     "data did not match any variant of untagged enum StringOrFloat at line 1 column 10"},
    {"untagged value must still be JSON", R"({"v":[1,}})", outcome<Holder>,
     "expected value at line 1 column 9"},

    // Internally tagged.
    {"tag missing", R"({"price":1.5})", outcome<Event>, "missing field `type` at line 1 column 13"},
    {"tag unknown", R"({"type":"nope"})", outcome<Event>,
     "unknown variant `nope`, expected one of `trade`, `quote`, `heartbeat` at line 1 column 14"},
    {"tag twice", R"({"type":"trade","type":"trade"})", outcome<Event>,
     "duplicate field `type` at line 1 column 22"},
    {"tag twice around a whole record", R"({"type":"quote","bid":1,"ask":2,"type":"quote"})", outcome<Event>,
     "duplicate field `type` at line 1 column 38"},
    {"tag not a string", R"({"type":1})", outcome<Event>,
     "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
    {"tagged content error at the top has no position", R"({"type":"trade","price":"x"})",
     outcome<Event>, "invalid type: string \"x\", expected f64"},
    {"tagged content error takes the outer position", R"({"e":{"type":"trade"}})",
     outcome<EventHolder>, "missing field `price` at line 1 column 22"},
    {"tagged variant denying unknown fields ignores the tag", R"({"type":"quote","bid":1,"ask":2})",
     outcome<Event>, "ok"},
    {"tagged variant denying unknown fields", R"({"type":"quote","bid":1,"ask":2,"x":0})",
     outcome<Event>, "unknown field `x`, expected `bid` or `ask`"},
    {"tagged given a list", R"([1])", outcome<Event>,
     "invalid type: sequence, expected internally tagged enum Event at line 1 column 0"},

};

TEST(JsonErrorText, MatchesSerdeJson) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(JsonErrorText, RecursionLimitIsSerdeJsons) {
    // 127 nested arrays read as a tree; the 128th is refused at its bracket.
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_EQ(outcome<boost::json::value>(ok), "ok");
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(outcome<boost::json::value>(deep), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonErrorText, SkippedValuesHaveNoDepthLimit) {
    // Unknown keys are skipped without recursion, however deep.
    const std::string deep =
        R"({"z":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"a":3})";
    auto one = json::from_str<One>(deep);
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(one->a, 3u);
}

TEST(JsonErrorText, AHugeStringIsQuotedByItsStartOnly) {
    // A peer's megabyte string in the wrong place: the text stays small.
    const std::string huge = R"({"type":"trade","price":")" + std::string(1'000'000, 'x') + R"("})";
    EXPECT_EQ(outcome<Event>(huge), "invalid type: string \"" + std::string(1500, 'x') +
                                        "\" ... (1000000 bytes in all), expected f64");
    // Not cut inside a character: 1499 ASCII bytes, then a two-byte one.
    const std::string wide = R"({"type":"trade","price":")" + std::string(1499, 'x') + "\u00e9" +
                             std::string(10, 'y') + R"("})";
    EXPECT_EQ(outcome<Event>(wide),
              "invalid type: string \"" + std::string(1499, 'x') + "\" ... (1511 bytes in all), expected f64");
}

TEST(JsonErrorText, LenientReaderAtTheTopLevelHasNoPosition) {
    EXPECT_EQ((outcome_with<double, StringOrFloat>(R"("abc")")), "error while parsing a float");
    EXPECT_EQ((outcome_with<double, StringOrFloat>(R"("1,234.5")")), "ok");
    EXPECT_EQ((outcome_with<double, StringOrFloat>("")), "EOF while parsing a value at line 1 column 0");
}

// A string is scanned in wide chunks: whatever byte stops the scan (the
// closing quote, an escape, a control byte) or needs a UTF-8 check, at any
// place in or past the first chunks, is met where it stands.
TEST(JsonErrorText, StringsOfEveryLengthStopWhereTheirByteStands) {
    for (std::size_t length = 0; length <= 48; ++length) {
        const std::string plain(length, 'a');
        auto read = json::from_str<std::string>("\"" + plain + "\"");
        ASSERT_TRUE(read) << length;
        EXPECT_EQ(*read, plain);
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE("length " + std::to_string(length) + ", byte at " + std::to_string(at));
            std::string text = plain;
            text[at] = '\x01';
            // Column of the control byte: the quote is column 1.
            EXPECT_EQ(outcome<std::string>("\"" + text + "\""),
                      "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                          std::to_string(at + 2));
            text = plain.substr(0, at) + "\\n" + plain.substr(at);
            auto escaped = json::from_str<std::string>("\"" + text + "\"");
            ASSERT_TRUE(escaped);
            EXPECT_EQ(*escaped, plain.substr(0, at) + "\n" + plain.substr(at));
            text = plain.substr(0, at) + "\u00e9" + plain.substr(at);
            auto wide = json::from_str<std::string>("\"" + text + "\"");
            ASSERT_TRUE(wide);
            EXPECT_EQ(*wide, text);
            text = plain;
            text[at] = '\xFF';
            EXPECT_EQ(outcome<std::string>("\"" + text + "\""),
                      "invalid unicode code point at line 1 column " + std::to_string(length + 2));
        }
        // The end of the text inside the string.
        EXPECT_EQ(outcome<std::string>("\"" + plain),
                  "EOF while parsing a string at line 1 column " + std::to_string(length + 1));
    }
}

} // namespace
