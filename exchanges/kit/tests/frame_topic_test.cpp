#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "kit/stream/frame_topic.hpp"

namespace {

using vx_exchanges::kit::stream::object_member;
using vx_exchanges::kit::stream::string_member;

TEST(FrameTopic, FindsTheMemberWhereverItStands) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::optional<std::string_view> topic;
    };
    const Case cases[] = {
        {"first", R"({"topic":"orderbook.50.BTCUSDT","type":"delta"})", "orderbook.50.BTCUSDT"},
        {"after data", R"({"data":{"s":"X"},"topic":"order"})", "order"},
        {"blanks", "{\"topic\" :\t \"kline.1.ETHUSDT\"}", "kline.1.ETHUSDT"},
        {"a value that reads like the key", R"({"op":"topic","topic":"wallet"})", "wallet"},
        {"absent", R"({"success":true,"op":"subscribe"})", std::nullopt},
        {"not a string", R"({"topic":5})", std::nullopt},
        {"escaped", R"({"topic":"a\"b"})", std::nullopt},
        {"cut short", R"({"topic":"order)", std::nullopt},
        {"longer key", R"({"topics":"x","topic":"y"})", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(string_member(c.text, "topic"), c.topic);
    }
}

TEST(FrameTopic, FindsAnObjectMemberWithItsBraces) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::optional<std::string_view> data;
    };
    const Case cases[] = {
        {"an envelope", R"({"stream":"k","data":{"e":"X","o":{"a":1}}})", R"({"e":"X","o":{"a":1}})"},
        {"braces in strings", R"({"data":{"s":"}{\"}","n":2},"x":1})", R"({"s":"}{\"}","n":2})"},
        {"blanks", "{\"data\" : {\"a\":[1,{}]}}", R"({"a":[1,{}]})"},
        {"not an object", R"({"data":[1,2]})", std::nullopt},
        {"a string", R"({"data":"x"})", std::nullopt},
        {"absent", R"({"e":"X"})", std::nullopt},
        {"cut short", R"({"data":{"e":"X")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(object_member(c.text, "data"), c.data);
    }
}

} // namespace
