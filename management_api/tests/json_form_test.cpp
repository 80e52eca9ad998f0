#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include "vxapi_management/json_form.hpp"
#include "vxapi_management/json_value.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management/strategy.hpp"

namespace {

namespace models = vxapi_management::protos::models;
namespace services = vxapi_management::protos::services;
using vxapi_management::from_json;
using vxapi_management::to_json;

bool same(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

template <typename T>
std::string read_error(std::string_view text) {
    auto read = from_json<T>(text);
    if (read)
        return "<read succeeded>";
    return read.error().message();
}

constexpr const char* kSixTexts =
    "expected one of `ANY`, `LIQUIDITY_PROVIDER`, `ARBITRAGE_TP`, `MEAN_REVERSION`, `DOUBLE_DEMA`, "
    "`PARADIGM_ARBITRAGE`";

TEST(JsonForm, WritesEveryFieldInDeclarationOrder) {
    models::User user;
    user.set_id("u1");
    user.set_email("e");
    user.set_created_at(1);
    user.set_updated_at(-2);
    EXPECT_EQ(to_json(user).value(),
              R"({"id":"u1","email":"e","last_logged_in_at":null,"created_at":1,"updated_at":-2})");

    EXPECT_EQ(to_json(models::SecretNameWithUserCredentials()).value(), R"({"name":"","user_credentials":null})");
    EXPECT_EQ(to_json(services::AddParameterResponse()).value(), "{}");
    EXPECT_EQ(to_json(services::GetBotsByUserResponse()).value(), R"({"bots":[]})");
    services::AssociateUsersRequest users;
    users.add_emails("a");
    users.add_emails("b\n");
    EXPECT_EQ(to_json(users).value(), R"({"emails":["a","b\n"]})");
}

TEST(JsonForm, UnsetOptionalsReadBackUnset) {
    for (const char* text : {R"({"id":"u","email":"e","last_logged_in_at":null,"created_at":1,"updated_at":2})",
                             R"({"id":"u","email":"e","created_at":1,"updated_at":2})"}) {
        SCOPED_TRACE(text);
        const auto user = from_json<models::User>(text);
        ASSERT_TRUE(user.has_value()) << user.error().message();
        EXPECT_FALSE(user->has_last_logged_in_at());
        EXPECT_EQ(user->created_at(), 1);
    }
    const auto zero = from_json<models::User>(R"({"id":"u","email":"e","last_logged_in_at":0,"created_at":1,"updated_at":2})");
    ASSERT_TRUE(zero.has_value());
    EXPECT_TRUE(zero->has_last_logged_in_at());
}

TEST(JsonForm, NullValueMetadataIsWrittenAsNullAndReadsBackUnset) {
    models::Secret secret;
    secret.mutable_metadata()->set_null_value(google::protobuf::NULL_VALUE);
    const std::string text = to_json(secret).value();
    EXPECT_EQ(text,
              R"({"id":"","email":"","name":"","metadata":null,"last_accessed_at":null,"created_at":0,"updated_at":0})");
    const auto back = from_json<models::Secret>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->has_metadata());

    const auto with_object = from_json<models::Secret>(
        R"({"id":"","email":"","name":"","metadata":{"a":[1,"x",true,null]},"created_at":0,"updated_at":0})");
    ASSERT_TRUE(with_object.has_value()) << with_object.error().message();
    const auto& list = with_object->metadata().struct_value().fields().at("a").list_value();
    ASSERT_EQ(list.values_size(), 4);
    EXPECT_EQ(list.values(0).number_value(), 1.0);
    EXPECT_EQ(list.values(1).string_value(), "x");
    EXPECT_TRUE(list.values(2).bool_value());
    EXPECT_EQ(list.values(3).kind_case(), google::protobuf::Value::kNullValue);
}

TEST(JsonForm, ReadFailures) {
    struct Case {
        const char* name;
        std::string error;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"camel-case keys are unknown, so a required one is missing",
         read_error<models::User>(R"({"id":"u","email":"e","createdAt":1,"updatedAt":2})"), "missing field `created_at`"},
        {"int64 given as a string", read_error<models::User>(R"({"id":"","email":"","created_at":"12","updated_at":0})"),
         "invalid type: string, expected i64"},
        {"int64 with a fraction", read_error<models::User>(R"({"id":"","email":"","created_at":1.5,"updated_at":0})"),
         "invalid type: floating point, expected i64"},
        {"int64 with an exponent", read_error<models::User>(R"({"id":"","email":"","created_at":1e3,"updated_at":0})"),
         "invalid type: floating point, expected i64"},
        {"int64 one past the maximum",
         read_error<models::User>(R"({"id":"","email":"","created_at":9223372036854775808,"updated_at":0})"),
         "integer out of range"},
        {"missing list", read_error<services::GetBotsByUserResponse>("{}"), "missing field `bots`"},
        {"null for a required member", read_error<services::GetBotsByUserResponse>(R"({"bots":null})"),
         "invalid type: null, expected a sequence"},
        {"repeated member whose first value was null", read_error<services::GetBotResponse>(R"({"bot":null,"bot":null})"),
         "duplicate field `bot`"},
        {"message of the wrong kind", read_error<services::GetBotResponse>(R"({"bot":"x"})"),
         "invalid type: string, expected struct Bot"},
        {"nested record named alone",
         read_error<services::AddParameterRequest>(R"({"parameter":5,"active":true})"),
         "invalid type: integer, expected struct Version"},
        {"strategy text in another case",
         read_error<models::Bot::Version>(R"({"strategy_type":"any","strategy":{},"params":{}})"),
         std::string("unknown variant `any`, ") + kSixTexts},
        {"strategy as a number", read_error<models::Bot::Version>(R"({"strategy_type":1,"strategy":{},"params":{}})"),
         "invalid type: integer, expected variant identifier"},
        {"positional form one short",
         read_error<services::GetBotResponse>(R"({"bot":["id","name",null,true,1]})"),
         "invalid length 5, expected struct Bot with 6 elements"},
        {"positional form one too many",
         read_error<services::GetBotResponse>(R"({"bot":["id","name",null,true,1,2,3]})"),
         "invalid length 7, expected struct Bot with 6 elements"},
        {"boolean where a string is due (Parameters.active)",
         read_error<services::CreateBotRequest>(R"({"name":"n","parameters":{"active":true,"versions":{}}})"),
         "invalid type: boolean, expected a string"},
        {"malformed JSON", read_error<services::GetUserRequest>(R"({"a":)"), "malformed JSON"},
        {"top level must be an object", read_error<services::GetUserRequest>("[]"),
         "invalid type: sequence, expected struct GetUserRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.error.find(c.expected), std::string::npos) << c.error;
    }
}

TEST(JsonForm, LargestInt64Reads) {
    const auto user =
        from_json<models::User>(R"({"id":"","email":"","created_at":9223372036854775807,"updated_at":-9223372036854775808})");
    ASSERT_TRUE(user.has_value()) << user.error().message();
    EXPECT_EQ(user->created_at(), INT64_MAX);
    EXPECT_EQ(user->updated_at(), INT64_MIN);
}

TEST(JsonForm, ErrorsDoNotQuoteValues) {
    const std::string error = read_error<models::UserCredentials>(R"({"email":"e","password":918273645})");
    EXPECT_NE(error, "<read succeeded>");
    EXPECT_EQ(error.find("918273645"), std::string::npos) << error;
}

TEST(JsonForm, ListsAcceptEmptyArrays) {
    const auto bots = from_json<services::GetBotsByUserResponse>(R"({"bots":[]})");
    ASSERT_TRUE(bots.has_value());
    EXPECT_EQ(bots->bots_size(), 0);
}

TEST(JsonForm, FieldlessMessagesReadAnyObject) {
    EXPECT_TRUE(from_json<services::GetUserRequest>(R"({"x":[1,{"y":null}],"x":2,"":0})").has_value());
    EXPECT_TRUE(from_json<services::GetSecretsByBotRequest>("{}").has_value());
}

TEST(JsonForm, UnknownKeysAreSkippedWhateverTheirValue) {
    const auto reply = from_json<services::AssociateUsersResponse>(R"({"Success":"x","s":{},"success":true,"succes":[]})");
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_TRUE(reply->success());
}

TEST(JsonForm, StrategyTexts) {
    const auto version =
        from_json<models::Bot::Version>(R"({"strategy_type":"PARADIGM_ARBITRAGE","strategy":{},"params":{}})");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->strategy_type(), 7);
    EXPECT_EQ(vxapi_management::de_str("MEAN_REVERSION").value(), 4);
    for (const char* text : {"WEBHOOK", "Any", "any", "", "ANY "}) {
        SCOPED_TRACE(text);
        const auto read = vxapi_management::de_str(text);
        ASSERT_FALSE(read.has_value());
        EXPECT_NE(read.error().message().find(kSixTexts), std::string::npos);
    }
}

TEST(JsonForm, StrategyWithoutTextCannotBeWritten) {
    for (const int number : {0, 6, 8, 9, 42}) {
        SCOPED_TRACE(number);
        models::Bot::Version version;
        version.set_strategy_type(static_cast<models::Bot::Strategy>(number));
        const auto alone = to_json(version);
        ASSERT_FALSE(alone.has_value());
        EXPECT_EQ(alone.error().message(), "Unknown variant " + std::to_string(number));

        models::Bot bot;
        (*bot.mutable_parameters()->mutable_versions())["v"] = version;
        EXPECT_FALSE(to_json(bot).has_value());
    }
}

TEST(JsonForm, PositionalFormReadsLikeTheObjectForm) {
    const auto positional = from_json<services::GetBotResponse>(R"({"bot":["b1","grid",null,true,1,2]})");
    const auto object = from_json<services::GetBotResponse>(
        R"({"bot":{"updated_at":2,"created_at":1,"is_running":true,"name":"grid","id":"b1"}})");
    ASSERT_TRUE(positional.has_value()) << positional.error().message();
    ASSERT_TRUE(object.has_value()) << object.error().message();
    EXPECT_TRUE(same(*positional, *object));
    EXPECT_FALSE(positional->bot().has_parameters());

    // In lists and map values too.
    const auto nested = from_json<services::GetBotsByUserResponse>(
        R"({"bots":[["b","n",["v1",{"v1":[null,"ANY",{},{}]}],false,0,0]]})");
    ASSERT_TRUE(nested.has_value()) << nested.error().message();
    EXPECT_EQ(nested->bots(0).parameters().versions().at("v1").strategy_type(), models::Bot::Any);
}

TEST(JsonForm, RepeatedMapKeyKeepsTheLastValue) {
    const auto params = from_json<models::Bot::Parameters>(
        R"({"active":"a","versions":{"v":{"strategy_type":"ANY","strategy":{},"params":{}},
                                     "v":{"strategy_type":"DOUBLE_DEMA","strategy":{},"params":{}}}})");
    ASSERT_TRUE(params.has_value()) << params.error().message();
    ASSERT_EQ(params->versions().size(), 1u);
    EXPECT_EQ(params->versions().at("v").strategy_type(), models::Bot::DoubleDema);
}

TEST(JsonForm, RoundTripsThroughTheTextForm) {
    services::GetSecretsByUserResponse reply;
    auto* secret = reply.add_secrets();
    secret->mutable_secret()->set_id("s1");
    secret->mutable_secret()->set_last_accessed_at(17);
    secret->mutable_secret()->mutable_metadata()->set_string_value("m");
    (*secret->mutable_values())["type"].set_string_value("exchange");
    auto& data = *(*secret->mutable_values())["data"].mutable_struct_value()->mutable_fields();
    data["api_key"].set_string_value("k\"ey");
    data["n"].set_number_value(0.25);
    reply.add_secrets();

    services::CreateBotRequest create;
    create.set_name("b");
    auto& version = (*create.mutable_parameters()->mutable_versions())["v"];
    version.set_description("");
    version.set_strategy_type(models::Bot::LiquidityProvider);
    (*version.mutable_strategy())["depth"].set_number_value(5);

    for (const google::protobuf::Message* message : {static_cast<const google::protobuf::Message*>(&reply),
                                                     static_cast<const google::protobuf::Message*>(&create)}) {
        SCOPED_TRACE(message->GetDescriptor()->name());
        const auto text = to_json(*message);
        ASSERT_TRUE(text.has_value()) << text.error().message();
        std::unique_ptr<google::protobuf::Message> back(message->New());
        ASSERT_TRUE(from_json(*text, *back).has_value()) << *text;
        EXPECT_TRUE(same(*message, *back)) << *text;
    }
}

} // namespace
