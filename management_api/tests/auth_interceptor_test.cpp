#include <gtest/gtest.h>

#include "vxapi_utils/auth_interceptor.hpp"

namespace {

using vxapi_management::RequestHead;
using vxapi_management::StatusCode;
using vxapi_utils::TokenAuthInterceptor;

RequestHead head() { return RequestHead{{}, {"vx.management.services.SecretService", "GetSecretsByUser"}}; }

TEST(TokenAuthInterceptor, SetsTheAuthorizationEntry) {
    struct Case {
        const char* name;
        std::string token;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", "abc", "Token abc"},
        {"empty token", "", "Token "},
        {"tab passes", "a\tb", "Token a\tb"},
        {"bytes from 0x80 pass", "caf\xC3\xA9", "Token caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = TokenAuthInterceptor(c.token).auth_interceptor(head());
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->metadata.get_all("authorization"), std::vector<std::string_view>{c.expected});
        EXPECT_EQ(request->method.method, "GetSecretsByUser");
    }
}

TEST(TokenAuthInterceptor, ControlBytesRefuseTheRequest) {
    for (const std::string& token : {std::string("a\nb"), std::string("a\rb"), std::string("a\x7f"),
                                    std::string("a\0b", 3), std::string("\x1f")}) {
        SCOPED_TRACE(token);
        const auto request = TokenAuthInterceptor(token).auth_interceptor(head());
        ASSERT_FALSE(request.has_value());
        EXPECT_EQ(request.error().code, StatusCode::Internal);
        EXPECT_EQ(request.error().message, "Failed to parse metadata");
        EXPECT_EQ(request.error().to_string().find(token), std::string::npos);
    }
}

TEST(TokenAuthInterceptor, ReplacesEveryEarlierValue) {
    RequestHead request = head();
    request.metadata.append("authorization", "Bearer old");
    request.metadata.append("Authorization", "Token older");
    request.metadata.append("x-other", "kept");
    const auto result = vxapi_utils::as_interceptor(std::make_shared<TokenAuthInterceptor>("abc"))(std::move(request));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->metadata.get_all("authorization"), std::vector<std::string_view>{"Token abc"});
    EXPECT_EQ(result->metadata.get("x-other"), "kept");
}

} // namespace
