// Reading and writing declared records: key order, aliases, optional and
// defaulted fields, the array form, custom readers and writers, containers.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "test_records.hpp"

namespace {

using namespace json_test;

// JSON texts are read into declared records, containers and numbers, and values are written back,
// with results compared as whole values or exact texts. Many expected successes go through one
// helper, which records a test failure with the error and the input, then returns a default value
// so that the test can go on to its own comparison. Expected failures call from_str directly and
// compare the message with its line and column. The local records declare their fields through a
// json_record overload or, for one of them, a Record specialization, and those declarations steer
// both directions.
template <typename T>
T read_ok(std::string_view text) {
    auto result = json::from_str<T>(text);
    EXPECT_TRUE(result) << (result ? "" : result.error().to_string()) << " for " << text;
    return result ? std::move(*result) : T{};
}

TEST(JsonRecord, KeysInAnyOrderWithUnknownKeysSkipped) {
    const Envelope<std::vector<Kline>> expected{
        "snapshot", 1672304486868, "kline.1.BTCUSDT", {{"BTCUSDT", 16578.5, 3.5}, {"ETH", 1.25, {}}}};
    // The two elements spell their keys differently, symbol and open against s and o, and give
    // open once as quoted text and once as a number; both must end in the same fields.
    const auto ordered = read_ok<Envelope<std::vector<Kline>>>(
        R"({"type":"snapshot","ts":1672304486868,"topic":"kline.1.BTCUSDT",)"
        R"("data":[{"symbol":"BTCUSDT","open":"16578.5","volume":3.5},{"s":"ETH","o":1.25}]})");
    EXPECT_EQ(ordered, expected);
    // The quoted price carries a thousands comma and still reads as 16578.5. A null volume gives
    // the same empty optional as the missing one above. Unknown values are skipped whole, however
    // deeply nested, and Topic differs in case, so it counts as unknown and not as a repeat of
    // topic.
    const auto shuffled = read_ok<Envelope<std::vector<Kline>>>(R"( {
        "data": [{"o": "16,578.5", "volume": 3.5, "s": "BTCUSDT", "x": {"deep": [1, {"a": null}]}},
                 {"open": 1.25, "symbol": "ETH", "volume": null}],
        "extra": [true, false, "\u00e9\ud83d\ude00"],
        "topic": "kline.1.BTCUSDT", "ts": 1672304486868, "type": "snapshot",
        "Topic": "ignored: keys match exactly"
    } )");
    EXPECT_EQ(shuffled, expected);
}

struct Ordered {
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    bool operator==(const Ordered&) const = default;
};

// The fields a, b and c are required, b also answers to bb, and d keeps a default when its key is
// absent.
constexpr auto json_record(json::For<Ordered>) {
    return json::record("Ordered", json::field("a", &Ordered::a), json::field("b", &Ordered::b).alias("bb"),
                        json::field("c", &Ordered::c), json::field("d", &Ordered::d).or_default());
}

// Two fields that share a key: the first declared takes it, wherever the
// reading stands.
struct Shared {
    int x = 0;
    int y = 0;
    bool operator==(const Shared&) const = default;
};

// The second field needs or_default() because the first one takes the key k: {"k":1} gives x = 1
// and leaves y at 0, where a required y would be missing.
constexpr auto json_record(json::For<Shared>) {
    return json::record("Shared", json::field("k", &Shared::x), json::field("k", &Shared::y).or_default());
}

// A key is tried first against the field after the last one read: every
// order, alias, unknown key and repeat must read as a lookup would.
TEST(JsonRecord, KeyOrderDoesNotChangeWhatIsRead) {
    // A repeat is reported at the closing quote of the second key: in {"a":1,"b":2,"b" that is
    // column 16, and one further when the first was spelled bb, since an alias counts as the same
    // field. A missing field shows only once the object ends, so its column is that of the closing
    // brace.
    const struct {
        const char* text;
        std::optional<Ordered> read; // empty: fails with `error`
        const char* error;
    } cases[] = {
        {R"({"a":1,"b":2,"c":3,"d":4})", Ordered{1, 2, 3, 4}, nullptr},
        {R"({"d":4,"c":3,"b":2,"a":1})", Ordered{1, 2, 3, 4}, nullptr},
        {R"({"a":1,"x":0,"b":2,"y":[1,2],"c":3})", Ordered{1, 2, 3, 0}, nullptr},
        {R"({"a":1,"bb":2,"c":3})", Ordered{1, 2, 3, 0}, nullptr},
        {R"({"c":3,"a":1,"b":2})", Ordered{1, 2, 3, 0}, nullptr},
        {R"({"a":1,"b":2,"b":5,"c":3})", std::nullopt, "duplicate field `b` at line 1 column 16"},
        {R"({"b":2,"a":1,"b":5,"c":3})", std::nullopt, "duplicate field `b` at line 1 column 16"},
        {R"({"a":1,"bb":2,"b":5,"c":3})", std::nullopt, "duplicate field `b` at line 1 column 17"},
        {R"({"a":1,"b":2,"cc":3})", std::nullopt, "missing field `c` at line 1 column 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = json::from_str<Ordered>(c.text);
        if (c.read) {
            ASSERT_TRUE(result) << result.error().to_string();
            EXPECT_EQ(*result, *c.read);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().to_string(), c.error);
        }
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(read_ok<Shared>(R"({"k":1})"), (Shared{1, 0}));
    // The second k is an error and does not fall through to y, even though y declares the same
    // key.
    const auto twice = json::from_str<Shared>(R"({"k":1,"k":2})");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().to_string(), "duplicate field `k` at line 1 column 10");
}

TEST(JsonRecord, TextIsDecoded) {
    const auto pair = read_ok<Pair>(R"({"s":"a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\ud83d\ude00é","f":0})");
    EXPECT_EQ(pair.s, "a\"b\\c/d\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9");
    // Keys with escapes match their decoded text.
    EXPECT_EQ(read_ok<One>(R"({"\u0061":5})").a, 5u);
}

TEST(JsonRecord, OptionalAndDefaultedFields) {
    EXPECT_EQ(read_ok<Opt>(R"({"p":1})"), (Opt{std::nullopt, 1}));
    EXPECT_EQ(read_ok<Opt>(R"({"x":-5,"p":1})"), (Opt{-5, 1}));
    EXPECT_EQ(read_ok<WithDefault>(R"({"a":"x"})"), (WithDefault{"x", 7}));
    EXPECT_EQ(read_ok<WithDefault>(R"({"a":"x","b":2})"), (WithDefault{"x", 2}));
    // An array may stop early when the fields left over have defaults: b is 7 here, the same as
    // for an object without that key.
    EXPECT_EQ(read_ok<WithDefault>(R"(["x"])"), (WithDefault{"x", 7}));
    EXPECT_EQ(read_ok<WithDefault>(R"(["x",3])"), (WithDefault{"x", 3}));
}

TEST(JsonRecord, ArrayFormByPosition) {
    // Elements are matched to fields by declaration order, and null fills a position whose
    // optional stays empty.
    EXPECT_EQ(read_ok<Kline>(R"(["BTCUSDT","16578.5",null])"), (Kline{"BTCUSDT", 16578.5, {}}));
    // The field type decides what a bracket means: [1] is a record in array form, while the next
    // bracket opens a list whose elements use the object form and the array form side by side.
    EXPECT_EQ(read_ok<Nested>(R"([[1],[{"a":2},[3]]])"), (Nested{{1}, {{2}, {3}}}));
    EXPECT_EQ(read_ok<One>(" [ 9 ] "), One{9});
}

// Custom reader with a required optional (serde's deserialize_with rule).
bool read_percent(json::Reader& r, std::optional<double>& out) {
    double value = 0;
    // On failure the field is left untouched and false is passed up to the caller.
    if (!r.read_f64(value))
        return false;
    // The text holds a percentage and the field a fraction, so 50 is stored as 0.5.
    out = value / 100;
    return true;
}

struct Ratio {
    std::optional<double> strict;
    std::optional<double> loose;
    friend bool operator==(const Ratio&, const Ratio&) = default;
};
// Both fields have the same optional type and the same reader; or_default() alone is what lets
// loose be absent.
constexpr auto json_record(json::For<Ratio>) {
    return json::record("Ratio", json::field("strict", &Ratio::strict).read_with<&read_percent>(),
                        json::field("loose", &Ratio::loose).read_with<&read_percent>().or_default());
}

TEST(JsonRecord, FieldWithItsOwnReaderIsRequiredUnlessDefaulted) {
    EXPECT_EQ(read_ok<Ratio>(R"({"strict":50,"loose":25})"), (Ratio{0.5, 0.25}));
    EXPECT_EQ(read_ok<Ratio>(R"({"strict":50})"), (Ratio{0.5, {}}));
    auto missing = json::from_str<Ratio>(R"({"loose":25})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "missing field `strict` at line 1 column 12");
}

// Writing: declaration order, write names, skipping, custom writers.
struct Order {
    std::string id;
    double price = 0;
    std::optional<double> stop;
    std::optional<double> limit;
    std::optional<double> cap;
    std::optional<std::string> note;
    std::vector<std::uint32_t> fills;
};
// The three optional prices treat an empty value differently: stop drops its key, limit writes
// null, and cap writes null too in spite of its own writer. PlainFloatText puts the number in
// quotes without an exponent, so 1e21 becomes "1000000000000000000000".
constexpr auto json_record(json::For<Order>) {
    return json::record("Order", json::field("orderId", &Order::id).write_as("order_id"),
                        json::field("price", &Order::price).write_with<json::PlainFloatText>(),
                        json::field("stop", &Order::stop).skip_if_none(),
                        json::field("limit", &Order::limit),
                        json::field("cap", &Order::cap).write_with<json::PlainFloatText>(),
                        json::field("note", &Order::note).skip_if_none(),
                        json::field("fills", &Order::fills));
}

TEST(JsonRecord, WriterKeepsDeclarationOrderAndFieldOptions) {
    // Here stop is empty and its key vanishes; the next record has stop set and limit, cap and
    // note empty, which shows the opposite choices. An empty vector is still written, as [].
    const Order order{"a\"1", 100.0, {}, 0.1, 1e21, "x\ny", {3, 1}};
    EXPECT_EQ(json::to_string(order), R"({"order_id":"a\"1","price":"100","limit":0.1,)"
                                      R"("cap":"1000000000000000000000","note":"x\ny","fills":[3,1]})");
    const Order bare{"2", 1e-7, 2.5, {}, {}, {}, {}};
    EXPECT_EQ(json::to_string(bare),
              R"({"order_id":"2","price":"0.0000001","stop":2.5,"limit":null,"cap":null,"fills":[]})");
}

TEST(JsonRecord, RoundTrips) {
    const Envelope<std::vector<Kline>> envelope{
        "delta", 18446744073709551615ULL, "t\u00e9\x01", {{"A", 0.1, 1e21}, {"B", -0.0, {}}}};
    const std::string text = json::to_string(envelope);
    // The text is checked before reading back because == on the records cannot tell -0.0 from 0.0.
    // It also shows that the long names symbol and open are written, not the short aliases.
    EXPECT_EQ(text, "{\"type\":\"delta\",\"ts\":18446744073709551615,\"topic\":\"t\xC3\xA9\\u0001\","
                    "\"data\":[{\"symbol\":\"A\",\"open\":0.1,\"volume\":1e21},"
                    "{\"symbol\":\"B\",\"open\":-0.0,\"volume\":null}]}");
    EXPECT_EQ(read_ok<Envelope<std::vector<Kline>>>(text), envelope);

    const Nested nested{{1}, {{2}, {3}}};
    EXPECT_EQ(read_ok<Nested>(json::to_string(nested)), nested);
}

// The trait form, for records declared at global scope.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

} // namespace

// A specialization must be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after. It also has to come before the first use
// of Record<Point>.
template <>
struct vx_core::json::Record<Point> {
    static constexpr std::string_view name = "Point";
    // The tuple order sets both the order in which keys are written and the positions of the array
    // form, so swapping the entries would change both.
    static constexpr auto fields = std::make_tuple(field("x", &Point::x), field("y", &Point::y));
    // This turns an unknown key from something skipped into an error that lists the accepted
    // names.
    static constexpr bool deny_unknown_fields = true;
};

namespace {

TEST(JsonRecord, TraitFormDeclaration) {
    EXPECT_EQ(read_ok<Point>(R"({"y":2,"x":1})"), (Point{1, 2}));
    EXPECT_EQ(read_ok<Point>(R"([1,2])"), (Point{1, 2}));
    EXPECT_EQ(json::to_string(Point{3, 4}), R"({"x":3,"y":4})");
    auto unknown = json::from_str<Point>(R"({"x":1,"y":2,"z":3})");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().to_string(), "unknown field `z`, expected `x` or `y` at line 1 column 16");
}

TEST(JsonRecord, Containers) {
    // The elements of std::vector<bool> are proxies and not bool objects, so they cannot be filled
    // through a bool reference as those of other vectors can.
    EXPECT_EQ(read_ok<std::vector<bool>>("[true,false,true]"), (std::vector<bool>{true, false, true}));
    EXPECT_EQ((read_ok<std::array<std::string, 2>>(R"(["65000.5","0.01"])")),
              (std::array<std::string, 2>{"65000.5", "0.01"}));
    // A repeated map key keeps the last value.
    const auto map = read_ok<std::map<std::string, One>>(R"({"b":{"a":1},"a":{"a":2},"b":{"a":3}})");
    EXPECT_EQ(map, (std::map<std::string, One>{{"a", {2}}, {"b", {3}}}));
    // std::map iterates in key order, so a is written before b although b came first in the input.
    EXPECT_EQ(json::to_string(map), R"({"a":{"a":2},"b":{"a":3}})");
    const auto hashed = read_ok<std::unordered_map<std::string, int>>(R"({"k":-1})");
    EXPECT_EQ(hashed.at("k"), -1);
    // An empty element must still be written as null, or the later ones would move to another
    // index.
    EXPECT_EQ(json::to_string(std::vector<std::optional<int>>{1, {}, 3}), "[1,null,3]");
    EXPECT_EQ(read_ok<std::vector<std::optional<int>>>("[1,null,3]"),
              (std::vector<std::optional<int>>{1, {}, 3}));
}

TEST(JsonRecord, Integers) {
    EXPECT_EQ(read_ok<std::int64_t>("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(read_ok<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(read_ok<std::int8_t>("-128"), -128);
    // The wording depends on how the number was first read. 128 and 9223372036854775808 fit a
    // 64-bit integer but not the target, so the value is invalid. One below INT64_MIN fits none
    // and is read as floating point, as is 1e2 because of its exponent, so the type is invalid.
    EXPECT_EQ(json::from_str<std::int8_t>("128").error().to_string(),
              "invalid value: integer `128`, expected i8 at line 1 column 3");
    EXPECT_EQ(json::from_str<std::int64_t>("9223372036854775808").error().to_string(),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
    EXPECT_EQ(json::from_str<std::int64_t>("-9223372036854775809").error().to_string(),
              "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
    EXPECT_EQ(json::from_str<std::uint16_t>("1e2").error().to_string(),
              "invalid type: floating point `100.0`, expected u16 at line 1 column 3");
    EXPECT_EQ(json::to_string(INT64_MIN), "-9223372036854775808");
}

TEST(JsonRecord, FloatsReadCorrectlyRounded) {
    struct Case {
        std::string_view text;
        double expected;
    };
    // The cases sit at the edges of double: underflow that keeps its sign, the border between
    // subnormal and normal numbers, the smallest and the largest value, and more digits than a
    // double can hold.
    const Case cases[] = {
        {"0.1", 0.1},
        {"-0.0", -0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.30000000000000004", 0.30000000000000004},
        {"9007199254740993", 9007199254740992.0},
        {"1E+2", 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const double value = read_ok<double>(c.text);
        EXPECT_EQ(value, c.expected);
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    }
    EXPECT_EQ(read_ok<float>("0.1"), 0.1f);
    // A double could hold 1e39, but the largest float is about 3.4e38; the range is judged by the
    // target type.
    EXPECT_EQ(json::from_str<float>("1e39").error().to_string(), "number out of range at line 1 column 4");
}

} // namespace
