#include "vx_core/utils/ascii.hpp"

#include <gtest/gtest.h>

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/rest/common.hpp"

namespace {

TEST(Ascii, FoldsLettersOnly) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"X-BAPI-SIGN", "x-bapi-sign", true},
        {"Content-Type", "content-typE", true},
        {"retry-after", "retry_after", false}, // '-' and '_' are not one letter in two cases
        {"[", "{", false},                     // 0x5B and 0x7B differ by the case bit but are no letters
        {"\xC3\x89", "\xC3\xA9", false},       // UTF-8 letters are not ASCII: compared as bytes
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(vx_core::utils::ascii_iequals(c.a, c.b), c.equal);
    }
    EXPECT_EQ(vx_core::utils::ascii_lowered("X-Gate-Size-Decimal[1]"), "x-gate-size-decimal[1]");
}

TEST(Ascii, HeadersAndHostOverridesIgnoreCase) {
    vx_core::client::rest::common::HeaderMap headers;
    headers.append("X-Bapi-Limit-Reset-Timestamp", "1700000000000");
    headers.append("Set-Cookie", "a=1");
    headers.append("SET-COOKIE", "b=2");
    EXPECT_EQ(headers.begin()->first, "x-bapi-limit-reset-timestamp");
    EXPECT_EQ(headers.get("x-BAPI-limit-reset-timestamp"), "1700000000000");
    EXPECT_EQ(headers.get_all("set-cookie"), (std::vector<std::string_view>{"a=1", "b=2"}));
    EXPECT_FALSE(headers.get("Set_Cookie"));

    auto overrides = vx_core::client::HostOverrides::parse("API.bybit.com=127.0.0.1:8443");
    ASSERT_TRUE(overrides) << overrides.error();
    EXPECT_EQ(overrides->apply("api.BYBIT.com"), "127.0.0.1:8443");
    EXPECT_EQ(overrides->apply("api-testnet.bybit.com"), "api-testnet.bybit.com");
}

TEST(Ascii, TrimsSpacesAndTabsOnly) {
    using vx_core::utils::trim_blanks;
    EXPECT_EQ(trim_blanks(" \t a b \t"), "a b");
    EXPECT_EQ(trim_blanks("ab"), "ab");
    EXPECT_EQ(trim_blanks(" \t "), "");
    EXPECT_EQ(trim_blanks(""), "");
    EXPECT_EQ(trim_blanks("\n1\n"), "\n1\n"); // a newline is no blank
}

} // namespace
