/*
 * Gives the JSON tests their record, enum and variant types, each type paired with a constexpr
 * description of its wire form. The descriptions are free functions taking json::For<T>; since T
 * is a template argument there, argument-dependent lookup can find them in T's own namespace, so
 * they stand beside the type. A variant of standard types has no such namespace and specializes
 * the library's trait instead. Field descriptions hold member pointers, wire names and options
 * such as aliases or a custom reader, and larger types build on smaller ones, so a type and its
 * description come before their users.
 */
#pragma once

// Records the JSON tests declare, shaped like the venue records the layer is
// for: an envelope around a list payload, klines by position, lenient
// number fields, enums with spellings, untagged and tagged variants.

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vx_core/json/json.hpp"

namespace json_test {

namespace json = vx_core::json;

// A lenient string-or-number float, written the way the domain's readers
// plug in: a string is parsed (commas dropped), a number is taken as it is,
// anything else is consumed and fails as an untagged value.
struct StringOrFloat {
    // Chooses by the first byte after white space. For "16,578.50" the string branch copies all
    // but the comma, giving 16578.50, and parses that; a bare 7 goes straight to read_f64.
    static bool read(json::Reader& r, double& out) {
        const int c = r.peek_ws();
        if (c == '"') {
            std::string_view text;
            if (!r.read_str(text))
                return false;
            std::string digits;
            // Commas are dropped wherever they stand, with no check of the grouping, so "1,2"
            // reads as 12.
            for (char ch : text) {
                if (ch != ',')
                    digits.push_back(ch);
            }
            // The message is set only when parse_f64 refuses the digits, as for "abc".
            return json::parse_f64(digits, out) || r.fail("error while parsing a float");
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return r.read_f64(out);
        // The value is consumed before the failure is reported. If it is itself malformed, capture
        // fails and its own error stands; the untagged message is for well-formed values such as
        // true, null or a list.
        std::string_view raw;
        return r.capture(raw) && r.fail("data did not match any variant of untagged enum StringOrFloat");
    }
};

struct One {
    std::uint64_t a = 0;
    friend bool operator==(const One&, const One&) = default;
};
constexpr auto json_record(json::For<One>) {
    return json::record("One", json::field("a", &One::a));
}

struct Pair {
    std::string s;
    double f = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
};
constexpr auto json_record(json::For<Pair>) {
    return json::record("Pair", json::field("s", &Pair::s), json::field("f", &Pair::f));
}

// The narrow types give range limits to test: p holds 0 to 255, and x holds a signed 32-bit number
// or nothing.
struct Opt {
    std::optional<std::int32_t> x;
    std::uint8_t p = 0;
    friend bool operator==(const Opt&, const Opt&) = default;
};
constexpr auto json_record(json::For<Opt>) {
    return json::record("Opt", json::field("x", &Opt::x), json::field("p", &Opt::p));
}

struct Strict2 {
    int a = 0;
    int b = 0;
};
// A key other than a or b is an error here, where an Envelope would skip it.
constexpr auto json_record(json::For<Strict2>) {
    return json::record("Strict2", json::field("a", &Strict2::a), json::field("b", &Strict2::b))
        .deny_unknown_fields();
}

struct Strict3 {
    int a = 0;
    int b = 0;
    int c = 0;
};
constexpr auto json_record(json::For<Strict3>) {
    return json::record("Strict3", json::field("a", &Strict3::a), json::field("b", &Strict3::b),
                        json::field("c", &Strict3::c))
        .deny_unknown_fields();
}

struct ObjectOnly {
    int a = 0;
};
// Turns off the form by position that other records accept, such as the array ["ETH","1.25",null]
// for a Kline.
constexpr auto json_record(json::For<ObjectOnly>) {
    return json::record("ObjectOnly", json::field("a", &ObjectOnly::a)).object_only();
}

struct Nested {
    One one;
    std::vector<One> many;
    friend bool operator==(const Nested&, const Nested&) = default;
};
constexpr auto json_record(json::For<Nested>) {
    return json::record("Nested", json::field("one", &Nested::one), json::field("many", &Nested::many));
}

// Defaults: `b` keeps the struct's default when absent.
struct WithDefault {
    std::string a;
    // A default other than zero shows that the struct's own initializer was kept, not a zeroed
    // int.
    int b = 7;
    friend bool operator==(const WithDefault&, const WithDefault&) = default;
};
constexpr auto json_record(json::For<WithDefault>) {
    return json::record("WithDefault", json::field("a", &WithDefault::a),
                        json::field("b", &WithDefault::b).or_default());
}

// A kline as venues send it: numbers as strings, a short alias, an optional.
struct Kline {
    std::string symbol;
    double open = 0;
    std::optional<double> volume;
    friend bool operator==(const Kline&, const Kline&) = default;
};
// The order of the fields is also the order of the array form: ["ETH","1.25",null] gives symbol
// ETH, open 1.25 and no volume, so moving a field changes what arrays mean. Only open takes a
// number in quotes; volume has no custom reader and wants a plain number or null.
constexpr auto json_record(json::For<Kline>) {
    return json::record("Kline", json::field("symbol", &Kline::symbol).alias("s"),
                        json::field("open", &Kline::open).alias("o").read_with<StringOrFloat>(),
                        json::field("volume", &Kline::volume));
}

// Lenient field: the record of the untagged error tests.
struct Lenient {
    double f = 0;
    std::string s;
};
// Only f has the custom reader, so {"f":true,"s":"x"} fails with that reader's message naming
// StringOrFloat.
constexpr auto json_record(json::For<Lenient>) {
    return json::record("Lenient", json::field("f", &Lenient::f).read_with<StringOrFloat>(),
                        json::field("s", &Lenient::s));
}

// A generic envelope, as each venue declares once.
template <typename T>
struct Envelope {
    std::string data_type;
    // Needs 64 bits: a millisecond time such as 1672304486868 is far above the 32-bit maximum of
    // 4294967295.
    std::uint64_t ts = 0;
    std::string topic;
    // The braces value-initialize the payload, so a plain number as T starts at zero.
    T data{};
    friend bool operator==(const Envelope&, const Envelope&) = default;
};
// One template describes the envelope for each payload type; T's own description is used for
// "data".
template <typename T>
constexpr auto json_record(json::For<Envelope<T>>) {
    using E = Envelope<T>;
    // The wire key "type" fills data_type, and the record carries the same name whatever the
    // payload is.
    return json::record("PublicWsResponse", json::field("type", &E::data_type),
                        json::field("ts", &E::ts), json::field("topic", &E::topic),
                        json::field("data", &E::data));
}

enum class OptionType { Put, Call };
// The first spelling is the one written and the others are just read: "c" reads as Call and is
// written back as "Call".
constexpr auto json_enum(json::For<OptionType>) {
    return json::enum_names(json::named(OptionType::Put, "Put", "PUT", "put", "P", "p"),
                            json::named(OptionType::Call, "Call", "CALL", "call", "C", "c"));
}

enum class LevelAction { Add, Remove, Update };
// Spellings match exactly, case included. With no lower-case form listed, "add" is refused.
constexpr auto json_enum(json::For<LevelAction>) {
    return json::enum_names(json::named(LevelAction::Add, "Add", "ADD"),
                            json::named(LevelAction::Remove, "Remove", "REMOVE"),
                            json::named(LevelAction::Update, "Update", "UPDATE"));
}

// A venue enum that may grow: unknown names read as Unknown.
enum class Side { Buy, Sell, Unknown };
// A name that is not listed, such as "Dark", becomes Unknown. The enum keeps no text, so writing
// the value back gives "Unknown" and not the name that came in.
constexpr auto json_enum(json::For<Side>) {
    return json::enum_names(json::named(Side::Buy, "Buy"), json::named(Side::Sell, "Sell"),
                            json::named(Side::Unknown, "Unknown"))
        .other(Side::Unknown);
}

using NumberOrText = std::variant<double, std::string>;

} // namespace json_test

// Built-in alternatives only: declared through the trait.
template <>
struct vx_core::json::Variant<json_test::NumberOrText> {
    // The alternatives are double and std::string, so argument-dependent lookup would not search
    // json_test for a description. The specialization must stand in the library's namespace and
    // come before Holder uses the type, which is why json_test is closed and reopened around it.
    // The text is the name used in error messages.
    static constexpr auto desc = vx_core::json::untagged("StringOrFloat");
};

namespace json_test {

struct Holder {
    NumberOrText v;
};
constexpr auto json_record(json::For<Holder>) {
    return json::record("Holder", json::field("v", &Holder::v));
}

struct Trade {
    double price = 0;
    // Null and an unlisted name stay apart: null leaves the optional empty, while an unlisted name
    // gives Side::Unknown.
    std::optional<Side> side;
    friend bool operator==(const Trade&, const Trade&) = default;
};
constexpr auto json_record(json::For<Trade>) {
    return json::record("Trade", json::field("price", &Trade::price), json::field("side", &Trade::side));
}

struct Quote {
    double bid = 0;
    double ask = 0;
    friend bool operator==(const Quote&, const Quote&) = default;
};
// Denies unknown keys, yet reads as an alternative of Event below: the tag "type" is not counted
// as an unknown field.
constexpr auto json_record(json::For<Quote>) {
    return json::record("Quote", json::field("bid", &Quote::bid), json::field("ask", &Quote::ask))
        .deny_unknown_fields();
}

using Event = std::variant<Trade, Quote, std::monostate>;
// Tag values pair with the alternatives by position: trade with Trade, quote with Quote, heartbeat
// with std::monostate. A new alternative needs its tag at the same place in this list.
constexpr auto json_variant(json::For<Event>) {
    return json::tagged("Event", "type", "trade", "quote", "heartbeat");
}

struct EventHolder {
    Event e;
};
constexpr auto json_record(json::For<EventHolder>) {
    return json::record("EventHolder", json::field("e", &EventHolder::e));
}

} // namespace json_test
