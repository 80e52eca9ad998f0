#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include "support/bytes.hpp"
#include "vxapi_management/debug_text.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management/wire.hpp"

namespace {

using vxapi_test::bytes;
using vxapi_test::hex;
namespace models = vxapi_management::protos::models;
namespace services = vxapi_management::protos::services;
using vxapi_management::decode;
using vxapi_management::encode;

TEST(Wire, PresenceDecidesWhatIsWritten) {
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> encode_it;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"optional int64 present and 0", [] { models::User u; u.set_last_logged_in_at(0); return encode(u); },
         bytes({0x18, 0x00})},
        {"optional absent, plain int64 0", [] { models::User u; u.set_created_at(0); return encode(u); }, {}},
        {"bool true", [] { models::Bot b; b.set_is_running(true); return encode(b); }, bytes({0x20, 0x01})},
        {"message present holding a Value without kind",
         [] { models::Secret s; s.mutable_metadata(); return encode(s); }, bytes({0x22, 0x00})},
        {"message absent", [] { models::Secret s; return encode(s); }, {}},
        {"optional string present and empty",
         [] { models::Bot::Version v; v.set_description(""); return encode(v); }, bytes({0x0A, 0x00})},
        {"enum 3", [] { models::Bot::Version v; v.set_strategy_type(models::Bot::ArbitrageTp); return encode(v); },
         bytes({0x10, 0x03})},
        {"empty request", [] { return encode(services::GetSecretsByUserRequest()); }, {}},
        {"response with all-default secret entry",
         [] { services::GetSecretsByUserResponse r; r.add_secrets(); return encode(r); }, bytes({0x0A, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.encode_it()), hex(c.expected));
    }
}

TEST(Wire, ZeroBytesDecodeToTheDefaultMessage) {
    const auto user = decode<models::User>({});
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->has_last_logged_in_at());
    EXPECT_EQ(user->ByteSizeLong(), 0u);
}

TEST(Wire, UnknownEnumNumberSurvivesARoundTrip) {
    const auto version = decode<models::Bot::Version>(bytes({0x10, 0x0C}));
    ASSERT_TRUE(version.has_value()) << version.error().message();
    EXPECT_EQ(version->strategy_type(), 12);
    EXPECT_EQ(hex(encode(*version)), "10 0C");
    EXPECT_NE(vxapi_management::debug_string(*version).find("strategy_type: 12"), std::string::npos);

    const auto named = decode<models::Bot::Version>(bytes({0x10, 0x04}));
    ASSERT_TRUE(named.has_value());
    EXPECT_NE(vxapi_management::debug_string(*named).find("strategy_type: MeanReversion"), std::string::npos);
}

TEST(Wire, UnknownFieldsAreSkippedAndNotReencoded) {
    // User: id "a", then field 9 as varint, field 10 as string, field 11 as fixed32.
    const auto user = decode<models::User>(
        bytes({0x0A, 0x01, 'a', 0x48, 0x96, 0x01, 0x52, 0x02, 'x', 'y', 0x5D, 1, 2, 3, 4, 0x20, 0x05}));
    ASSERT_TRUE(user.has_value()) << user.error().message();
    EXPECT_EQ(user->id(), "a");
    EXPECT_EQ(user->created_at(), 5);
    EXPECT_EQ(hex(encode(*user)), "0A 01 61 20 05");
}

TEST(Wire, RepeatedMessageFieldIsMergedNotReplaced) {
    // Bot.parameters twice: first with active "v1", then with one versions entry "k".
    const auto bot = decode<models::Bot>(bytes({0x1A, 0x04, 0x0A, 0x02, 'v', '1',                 //
                                                0x1A, 0x07, 0x12, 0x05, 0x0A, 0x01, 'k', 0x12, 0x00}));
    ASSERT_TRUE(bot.has_value()) << bot.error().message();
    EXPECT_EQ(bot->parameters().active(), "v1");
    EXPECT_EQ(bot->parameters().versions().size(), 1u);
    EXPECT_TRUE(bot->parameters().versions().contains("k"));
}

TEST(Wire, RepeatedMapKeyKeepsTheLaterEntry) {
    // SecretWithValue.values: "k" -> "a", then "k" -> "b".
    const auto secret = decode<models::SecretWithValue>(bytes({0x12, 0x08, 0x0A, 0x01, 'k', 0x12, 0x03, 0x1A, 0x01, 'a', //
                                                               0x12, 0x08, 0x0A, 0x01, 'k', 0x12, 0x03, 0x1A, 0x01, 'b'}));
    ASSERT_TRUE(secret.has_value()) << secret.error().message();
    ASSERT_EQ(secret->values().size(), 1u);
    EXPECT_EQ(secret->values().at("k").string_value(), "b");
}

TEST(Wire, ValidUtf8Passes) {
    const auto user = decode<models::User>(bytes({0x0A, 0x09, 'c', 'a', 'f', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
    ASSERT_TRUE(user.has_value()) << user.error().message();
    EXPECT_EQ(user->id(), "caf\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Wire, BoolIsTrueForAnyNonZeroVarint) {
    const auto bot = decode<models::Bot>(bytes({0x20, 0x05}));
    ASSERT_TRUE(bot.has_value());
    EXPECT_TRUE(bot->is_running());
}

TEST(Wire, MalformedInputFails) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"string where a varint is declared", bytes({0x22, 0x01, 'x'}), "invalid wire type"},
        {"varint where a message is declared", bytes({0x18, 0x01}), "invalid wire type"},
        {"truncated varint", bytes({0x20, 0x80}), "invalid varint"},
        {"varint longer than ten bytes", bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         "invalid varint"},
        {"length past the end", bytes({0x0A, 0x05, 'a'}), "buffer underflow"},
        {"field number 0", bytes({0x00, 0x01}), "invalid tag value: 0"},
        {"wire type 6", bytes({0x0E, 0x01}), "invalid wire type value: 6"},
        {"wire type 7", bytes({0x0F, 0x01}), "invalid wire type value: 7"},
        {"stray end group", bytes({0x4C}), "end group"},
        {"string that is not UTF-8", bytes({0x0A, 0x02, 0xC3, 0x28}), "Bot.id: invalid string value"},
        {"overlong UTF-8", bytes({0x12, 0x02, 0xC0, 0x80}), "Bot.name: invalid string value"},
        {"UTF-8 surrogate", bytes({0x12, 0x03, 0xED, 0xA0, 0x80}), "Bot.name: invalid string value"},
        {"truncated UTF-8", bytes({0x12, 0x02, 0xE2, 0x82}), "Bot.name: invalid string value"},
        {"map key that is not UTF-8",
         bytes({0x1A, 0x08, 0x12, 0x06, 0x0A, 0x02, 0xFF, 'k', 0x12, 0x00}), "invalid string value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bot = decode<models::Bot>(c.data);
        ASSERT_FALSE(bot.has_value());
        EXPECT_NE(bot.error().message().find(c.reason), std::string::npos) << bot.error().message();
    }
}

TEST(Wire, WireTypeMismatchInsideANestedMessageFails) {
    // GetBotResponse.bot (Bot) whose is_running comes as fixed64.
    const auto reply = decode<services::GetBotResponse>(bytes({0x0A, 0x09, 0x21, 1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_FALSE(reply.has_value());
    EXPECT_NE(reply.error().message().find("Bot.is_running: invalid wire type"), std::string::npos)
        << reply.error().message();
}

// A Secret whose metadata nests `levels` messages: Value, ListValue, Value, ...
models::Secret nested_secret(int levels) {
    models::Secret secret;
    google::protobuf::Value* value = secret.mutable_metadata();
    int depth = 1;
    while (depth < levels) {
        google::protobuf::ListValue* list = value->mutable_list_value();
        ++depth;
        if (depth == levels)
            break;
        value = list->add_values();
        ++depth;
    }
    return secret;
}

TEST(Wire, NestingBudgetIsOneHundredLevels) {
    for (const int levels : {99, 100}) {
        SCOPED_TRACE(levels);
        const auto secret = decode<models::Secret>(encode(nested_secret(levels)));
        EXPECT_TRUE(secret.has_value()) << secret.error().message();
    }
    const auto too_deep = decode<models::Secret>(encode(nested_secret(101)));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_NE(too_deep.error().message().find("recursion limit reached"), std::string::npos);
}

TEST(Wire, FieldlessMessageSkipsEveryWellFormedField) {
    const auto ok = decode<services::GetUserRequest>(bytes({0x08, 0x01, 0x12, 0x01, 'a', 0x1D, 1, 2, 3, 4}));
    EXPECT_TRUE(ok.has_value());
    EXPECT_FALSE(decode<services::GetUserRequest>(bytes({0x00, 0x01})).has_value());
    EXPECT_FALSE(decode<services::GetUserRequest>(bytes({0x0F})).has_value());
}

TEST(Wire, RoundTripOfAFullMessage) {
    models::Bot bot;
    bot.set_id("b1");
    bot.set_name("grid");
    bot.set_is_running(true);
    bot.set_created_at(-5);
    bot.set_updated_at(1700000000000);
    auto& version = (*bot.mutable_parameters()->mutable_versions())["v1"];
    version.set_description("first");
    version.set_strategy_type(models::Bot::ParadigmArbitrage);
    (*version.mutable_params())["size"].set_number_value(1.5);
    (*version.mutable_strategy())["tags"].mutable_list_value()->add_values()->set_string_value("x");
    bot.mutable_parameters()->set_active("v1");

    const auto back = decode<models::Bot>(encode(bot));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(bot, *back));
}

} // namespace
