#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "vxapi_management/debug_text.hpp"
#include "vxapi_management/protos.hpp"

namespace {

namespace models = vxapi_management::protos::models;
namespace services = vxapi_management::protos::services;
using vxapi_management::debug_string;

constexpr const char* kSecret = "s3cr3t-value";

TEST(DebugText, ShowsFieldsInDeclarationOrder) {
    models::User user;
    user.set_id("u1");
    user.set_email("a\"b@example.com");
    user.set_created_at(1);
    user.set_updated_at(2);
    EXPECT_EQ(debug_string(user),
              "User { id: \"u1\", email: \"a\\\"b@example.com\", last_logged_in_at: None, created_at: 1, updated_at: 2 }");
    user.set_last_logged_in_at(0);
    EXPECT_NE(debug_string(user).find("last_logged_in_at: 0,"), std::string::npos);
    EXPECT_EQ(debug_string(services::GetUserRequest()), "GetUserRequest");
}

TEST(DebugText, ShowsListsMapsAndValues) {
    models::Bot bot;
    bot.set_id("b");
    auto& version = (*bot.mutable_parameters()->mutable_versions())["v1"];
    version.set_strategy_type(models::Bot::DoubleDema);
    (*version.mutable_params())["n"].set_number_value(3);
    EXPECT_EQ(debug_string(bot),
              "Bot { id: \"b\", name: \"\", parameters: Parameters { active: \"\", versions: {\"v1\": Version { "
              "description: None, strategy_type: DoubleDema, strategy: {}, params: {\"n\": 3} }} }, is_running: "
              "false, created_at: 0, updated_at: 0 }");
}

TEST(DebugText, NeverShowsPasswordsOrSecretContents) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<google::protobuf::Message>()> make;
    };
    const std::vector<Case> cases = {
        {"UserCredentials.password",
         [] {
             auto m = std::make_unique<models::UserCredentials>();
             m->set_email("e");
             m->set_password(kSecret);
             return m;
         }},
        {"CreateUserRequest.password",
         [] {
             auto m = std::make_unique<services::CreateUserRequest>();
             m->set_password(kSecret);
             return m;
         }},
        {"CreateBotResponse.secret",
         [] {
             auto m = std::make_unique<services::CreateBotResponse>();
             m->set_secret(kSecret);
             return m;
         }},
        {"SecretWithValue.values inside GetSecretsByUserResponse",
         [] {
             auto m = std::make_unique<services::GetSecretsByUserResponse>();
             auto* secret = m->add_secrets();
             secret->mutable_secret()->set_id("id-1");
             auto& data = *(*secret->mutable_values())["data"].mutable_struct_value()->mutable_fields();
             data["api_secret"].set_string_value(kSecret);
             return m;
         }},
        {"CreateSecretRequest.StoredSecret.data",
         [] {
             auto m = std::make_unique<services::CreateSecretRequest>();
             (*m->mutable_secret()->mutable_data())["api_secret"].set_string_value(kSecret);
             return m;
         }},
        {"CreateSecretResponse.values",
         [] {
             auto m = std::make_unique<services::CreateSecretResponse>();
             (*m->mutable_values())["api_secret"].set_string_value(kSecret);
             return m;
         }},
        {"DeleteSecretResponse.values",
         [] {
             auto m = std::make_unique<services::DeleteSecretResponse>();
             (*m->mutable_values())["api_secret"].set_string_value(kSecret);
             return m;
         }},
        {"UserCredentials nested in AssociateSecretsByBotRequest",
         [] {
             auto m = std::make_unique<services::AssociateSecretsByBotRequest>();
             m->add_secret_name_with_user_credentials()->mutable_user_credentials()->set_password(kSecret);
             return m;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = debug_string(*c.make());
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
        EXPECT_NE(text.find("<redacted>"), std::string::npos) << text;
    }
}

TEST(DebugText, KeepsTheSecretsDescription) {
    services::GetSecretsByUserResponse reply;
    reply.add_secrets()->mutable_secret()->set_id("id-7");
    EXPECT_NE(debug_string(reply).find("id: \"id-7\""), std::string::npos);
}

} // namespace
