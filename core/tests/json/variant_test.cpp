// Enums with spellings, untagged and internally tagged variants, raw values.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "test_records.hpp"
#include "vx_core/json/raw.hpp"

namespace {

using namespace json_test;

TEST(JsonEnum, SpellingsReadAndTheMainNameIsWritten) {
    struct Case {
        std::string_view text;
        OptionType expected;
    };
    // The last two rows use the object form, where a single key with a null value names the
    // enumerator, with and without spaces.
    const Case cases[] = {
        {R"("Put")", OptionType::Put},   {R"("PUT")", OptionType::Put},    {R"("put")", OptionType::Put},
        {R"("P")", OptionType::Put},     {R"("p")", OptionType::Put},      {R"("Call")", OptionType::Call},
        {R"("C")", OptionType::Call},    {R"("c")", OptionType::Call},     {R"({"Put":null})", OptionType::Put},
        {R"( { "Call" : null } )", OptionType::Call},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = json::from_str<OptionType>(c.text);
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, c.expected);
    }
    // The value may have come from "c" or "CALL"; what is written is the first name in the
    // description.
    EXPECT_EQ(json::to_string(OptionType::Call), R"("Call")");
    EXPECT_EQ(json::wire_name(LevelAction::Remove), "Remove");
    EXPECT_EQ(*json::from_str<LevelAction>(R"("ADD")"), LevelAction::Add);
    // Matching does not fold case, and LevelAction lists only "Add" and "ADD".
    EXPECT_FALSE(json::from_str<LevelAction>(R"("add")"));
}

TEST(JsonEnum, CatchAllTakesUnknownNames) {
    EXPECT_EQ(*json::from_str<Side>(R"("Sell")"), Side::Sell);
    EXPECT_EQ(*json::from_str<Side>(R"("SomethingNew")"), Side::Unknown);
    // A list keeps reading past a value the venue added later.
    auto trades = json::from_str<std::vector<Trade>>(R"([{"price":1,"side":"Buy"},{"price":2,"side":"Dark"}])");
    ASSERT_TRUE(trades) << trades.error();
    // The second trade's "Dark" is no listed name. It is stored as Unknown and the optional is
    // filled, not left empty.
    EXPECT_EQ((*trades)[1].side, Side::Unknown);
}

TEST(JsonUntagged, AlternativesAreTriedInOrder) {
    auto number = json::from_str<NumberOrText>("1.5");
    ASSERT_TRUE(number);
    EXPECT_EQ(std::get<double>(*number), 1.5);
    // The quotes decide: the double alternative comes first but refuses a string, so the text
    // alternative takes it and no number is made of it.
    auto text = json::from_str<NumberOrText>(R"("1.5")");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<std::string>(*text), "1.5");
    // A whole double keeps its ".0" when written.
    EXPECT_EQ(json::to_string(NumberOrText{2.0}), "2.0");
    EXPECT_EQ(json::to_string(NumberOrText{std::string("x")}), R"("x")");
}

// Untagged records: the first alternative whose fields all read wins.
struct Snapshot {
    std::vector<std::array<std::string, 2>> bids;
    std::uint64_t seq = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
// Snapshot needs "seq" and Delta does not know it, so the stricter record has to come first in the
// variant. With Delta first, {"b":[],"seq":7} would read as a Delta and the number would be lost.
constexpr auto json_record(json::For<Snapshot>) {
    return json::record("Snapshot", json::field("b", &Snapshot::bids), json::field("seq", &Snapshot::seq));
}
struct Delta {
    std::vector<std::array<std::string, 2>> bids;
    friend bool operator==(const Delta&, const Delta&) = default;
};
constexpr auto json_record(json::For<Delta>) {
    return json::record("Delta", json::field("b", &Delta::bids));
}
using BookMessage = std::variant<Snapshot, Delta>;
// No trait specialization is needed here, unlike NumberOrText: the alternatives are declared in
// this namespace, so argument-dependent lookup reaches it.
constexpr auto json_variant(json::For<BookMessage>) {
    return json::untagged("BookMessage");
}

TEST(JsonUntagged, RecordsAreTriedOnTheWholeValue) {
    auto full = json::from_str<BookMessage>(R"({"b":[["1","2"]],"seq":7})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(std::get<Snapshot>(*full), (Snapshot{{{"1", "2"}}, 7}));
    // Snapshot reads "b" and then fails, since "x" is no number. Delta starts again from the
    // beginning of the object, reads "b" for itself and skips "seq".
    auto partial = json::from_str<BookMessage>(R"({"b":[["1","2"]],"seq":"x"})");
    ASSERT_TRUE(partial) << partial.error();
    EXPECT_EQ(std::get<Delta>(*partial), (Delta{{{"1", "2"}}}));
    auto none = json::from_str<BookMessage>(R"({"b":1})");
    ASSERT_FALSE(none);
    // When no alternative fits, the error names the variant, not the reason the last alternative
    // gave, and carries no line or column.
    EXPECT_EQ(none.error().to_string(), "data did not match any variant of untagged enum BookMessage");
    // The chosen alternative is written alone, with nothing to mark which one it was.
    EXPECT_EQ(json::to_string(BookMessage{Delta{{{"3", "4"}}}}), R"({"b":[["3","4"]]})");
}

TEST(JsonTagged, TagSelectsTheRecord) {
    // The tag stands between two fields, so "price" comes before it is known that the object is a
    // Trade.
    auto trade = json::from_str<Event>(R"({"price":1.5,"type":"trade","side":"Sell"})");
    ASSERT_TRUE(trade) << trade.error();
    EXPECT_EQ(std::get<Trade>(*trade), (Trade{1.5, Side::Sell}));
    auto quote = json::from_str<Event>(R"({"type":"quote","ask":2,"bid":1})");
    ASSERT_TRUE(quote) << quote.error();
    // The text gives ask before bid; fields are matched by key, so bid is still 1 and ask 2.
    EXPECT_EQ(std::get<Quote>(*quote), (Quote{1, 2}));
    // std::monostate has no fields, and the other keys of such an object are skipped.
    auto beat = json::from_str<Event>(R"({"type":"heartbeat","any":[1,2]})");
    ASSERT_TRUE(beat) << beat.error();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*beat));

    // The tag is written before the record's fields, and an empty optional is written as null, not
    // left out.
    EXPECT_EQ(json::to_string(Event{Trade{2.5, {}}}), R"({"type":"trade","price":2.5,"side":null})");
    EXPECT_EQ(json::to_string(Event{std::monostate{}}), R"({"type":"heartbeat"})");
    // Both numbers are exact in binary, so the comparison after the round trip does not hang on
    // rounding.
    const Event round = Event{Quote{0.5, 0.75}};
    auto back = json::from_str<Event>(json::to_string(round));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, round);
}

// The tag first (as venues send it) or later, in a record or a list: the
// same values, and what follows the object is read on from its end.
TEST(JsonTagged, TheTagFirstOrLaterReadsTheSame) {
    // Quote denies unknown fields, so these rows also check that "type" is left out of that test
    // both at the front and in the middle. The second event reads only if the first ended exactly
    // at its closing brace.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"first", R"([{"type":"trade","price":1.5,"side":"Sell"},{"type":"quote","bid":1,"ask":2}])"},
        {"later", R"([{"price":1.5,"side":"Sell","type":"trade"},{"bid":1,"type":"quote","ask":2}])"},
        {"spaced", R"([ { "type" : "trade" , "price" : 1.5 , "side" : "Sell" } , {"type":"quote","bid":1,"ask":2}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = json::from_str<std::vector<Event>>(c.text);
        ASSERT_TRUE(events) << events.error();
        EXPECT_EQ(*events, (std::vector<Event>{Trade{1.5, Side::Sell}, Quote{1, 2}}));
    }
}

struct Tree {
    // A free-form value, so a test can nest arrays inside a tagged object as deep as it likes.
    boost::json::value v;
};
constexpr auto json_record(json::For<Tree>) { return json::record("Tree", json::field("v", &Tree::v)); }
using Shape = std::variant<Tree, std::monostate>;
constexpr auto json_variant(json::For<Shape>) { return json::tagged("Shape", "type", "tree", "none"); }
struct ShapeHolder {
    Shape s;
};
constexpr auto json_record(json::For<ShapeHolder>) {
    return json::record("ShapeHolder", json::field("s", &ShapeHolder::s));
}

// A tagged object nests no deeper than where it stands allows, tag first or not.
TEST(JsonTagged, DepthCountsFromWhereTheObjectStands) {
    // Builds the document for a given number of nested arrays. With one array, tag first gives
    // {"s":{"type":"tree","v":[]}} and tag last gives {"s":{"v":[],"type":"tree"}}.
    const auto held = [](int arrays, bool tag_first) {
        const std::string tree = std::string(arrays, '[') + std::string(arrays, ']');
        return std::string(R"({"s":{)") + (tag_first ? R"("type":"tree","v":)" + tree : R"("v":)" + tree + R"(,"type":"tree")") +
               "}}";
    };
    // With the tag last, the nested value comes before the record type is known. Both orders must
    // count the same depth, with no level forgotten or counted twice.
    for (const bool tag_first : {true, false}) {
        SCOPED_TRACE(tag_first ? "tag first" : "tag last");
        // The outer object and the one under "s" take two levels, so 125 arrays reach level 127,
        // which still reads, and 126 arrays reach level 128, which is refused.
        EXPECT_TRUE(json::from_str<ShapeHolder>(held(125, tag_first)));
        auto deep = json::from_str<ShapeHolder>(held(126, tag_first));
        ASSERT_FALSE(deep);
        EXPECT_NE(deep.error().to_string().find("recursion limit exceeded"), std::string::npos) << deep.error();
    }
}

TEST(JsonRaw, RawTextIsKeptAsWritten) {
    // Spaces around an element belong to the list and are dropped; spaces inside an element are
    // part of its raw text.
    auto message = json::from_str<std::vector<json::RawJson>>(R"([ {"a" : [1, 2.50]} , "x\n" ,null])");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ((*message)[0].text, R"({"a" : [1, 2.50]})");
    // Quotes and escapes stay undecoded: the text holds a backslash and an n, not a line break.
    EXPECT_EQ((*message)[1].text, R"("x\n")");
    // The list writes its own brackets and commas without spaces and copies each element's text
    // unchanged, so 2.50 keeps its last zero.
    EXPECT_EQ(json::to_string(*message), R"([{"a" : [1, 2.50]},"x\n",null])");
    // Raw text is still checked for syntax. Column 6 is the closing brace, where the value of "a"
    // should begin.
    EXPECT_EQ(json::from_str<json::RawJson>(R"({"a":})").error().to_string(),
              "expected value at line 1 column 6");
}

TEST(JsonRaw, TreeKeepsNumberKinds) {
    // The first "u" is the largest unsigned 64-bit number, which a signed type could not hold, and
    // the later "u" replaces it.
    auto tree = json::from_str<boost::json::value>(
        R"({"u":18446744073709551615,"i":-5,"f":0.1,"z":-0,"s":"\u00e9","l":[true,null],"u":1})");
    ASSERT_TRUE(tree) << tree.error();
    const auto& object = tree->as_object();
    // as_uint64 looks at the stored kind and does not convert, so this also shows that a small
    // non-negative integer is kept as unsigned, while -5 is kept as signed.
    EXPECT_EQ(object.at("u").as_uint64(), 1u); // the last repeated key wins
    EXPECT_EQ(object.at("i").as_int64(), -5);
    EXPECT_EQ(object.at("f").as_double(), 0.1);
    // An integer has no negative zero, so -0 is kept as a double to save its sign; it is written
    // back as -0.0.
    EXPECT_TRUE(object.at("z").is_double());
    EXPECT_EQ(object.at("s").as_string(), "\xC3\xA9");
    // The repeated key keeps its first place with its last value, and the escaped letter comes out
    // as plain UTF-8.
    EXPECT_EQ(json::to_string(*tree), R"({"u":1,"i":-5,"f":0.1,"z":-0.0,"s":"é","l":[true,null]})");
    // Parsed by Boost itself, so only the writer is under test: exponents get no plus sign and no
    // added ".0".
    const boost::json::value huge = boost::json::parse(R"({"big":1e300,"small":-2.5e-7})");
    EXPECT_EQ(json::to_string(huge), R"({"big":1e300,"small":-2.5e-7})");
}

} // namespace
