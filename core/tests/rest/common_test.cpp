/*
 * Checks the shared pieces of the REST client without sending a request: method names, the debug
 * text of replies, the marking of secret operations, and the check of request headers. Replies are
 * built by hand and turned into text. Header tests build a RequestBuilder, add headers in a chain
 * and then call finish, which gives either the headers or the first error met.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "vx_core/client/rest/common.hpp"

namespace {

// Names, not the namespace: the files after this one in a unit would see
// its Client too.
using vx_core::client::rest::common::as_str;
using vx_core::client::rest::common::debug_string;
using vx_core::client::rest::common::debug_string_without_content;
using vx_core::client::rest::common::HTTPMethod;
using vx_core::client::rest::common::NoParams;
using vx_core::client::rest::common::Operation;
using vx_core::client::rest::common::RequestBuilder;
using vx_core::client::rest::common::RestResponse;

TEST(HttpMethodTest, TextsAndDisplayAgree) {
    const struct {
        HTTPMethod method;
        const char* text;
        int value;
    } cases[] = {{HTTPMethod::Get, "GET", 0},
                 {HTTPMethod::Post, "POST", 1},
                 {HTTPMethod::Put, "PUT", 2},
                 {HTTPMethod::Delete, "DELETE", 3},
                 {HTTPMethod::Patch, "PATCH", 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(as_str(c.method), c.text);
        EXPECT_EQ(fmt::format("{}", c.method), c.text);
        // Pins the numeric values, so reordering the enumerators fails here.
        EXPECT_EQ(static_cast<int>(c.method), c.value);
    }
    static_assert(sizeof(HTTPMethod) == 1);
}

TEST(RestResponseTest, DebugTextOfAnEmptyReply) {
    const RestResponse response{404, "", {}};
    // Empty content and headers keep their labels, so the text has the same shape for every reply
    // in these tests.
    EXPECT_EQ(debug_string(response), "status: 404, content: , header: {}");
}

TEST(RestResponseTest, DebugTextShowsHeadersInArrivalOrderWithEscapes) {
    // The line break in the content is shown as it is, while quotes and control characters in
    // header values are escaped.
    RestResponse response{200, "line1\nline2", {}};
    response.headers.append("Content-Type", "application/json");
    response.headers.append("Set-Cookie", "a=1");
    response.headers.append("set-cookie", "b=\"2\"\x01");
    EXPECT_EQ(debug_string(response),
              "status: 200, content: line1\nline2, header: {\"content-type\": \"application/json\", "
              "\"set-cookie\": \"a=1\", \"set-cookie\": \"b=\\\"2\\\"\\x1\"}");
    // Names are stored in lower case and looked up without regard to case. get returns the first
    // of several values, and get_all returns both cookies.
    EXPECT_EQ(response.headers.get("SET-COOKIE"), "a=1");
    EXPECT_EQ(response.headers.get_all("set-cookie").size(), 2u);
    EXPECT_FALSE(response.headers.get("x-missing").has_value());
}

TEST(RestResponseTest, LongContentIsCutToFifteenHundredCharacters) {
    const std::string four_byte = "\xF0\x9F\x98\x80"; // one character, four bytes
    // 1000 of these are 4000 bytes yet under the limit, which tells a count of characters from a
    // count of bytes.
    std::string thousand_emoji;
    for (int i = 0; i < 1000; ++i)
        thousand_emoji += four_byte;
    std::string emoji_1501;
    for (int i = 0; i < 1501; ++i)
        emoji_1501 += four_byte;
    // The limit counts characters, but the note gives bytes: 1501 characters of four bytes are cut
    // after 6000 bytes and reported as 6004 in all. A cut falls between characters, never inside
    // one.
    const struct {
        const char* name;
        std::string content;
        std::string shown;
    } cases[] = {
        {"1500 ASCII whole", std::string(1500, 'a'), std::string(1500, 'a')},
        {"1501 ASCII cut", std::string(1501, 'a'), std::string(1500, 'a') + " ... (1501 bytes in all)"},
        {"1000 four-byte characters whole", thousand_emoji, thousand_emoji},
        {"1501 four-byte characters cut", emoji_1501, emoji_1501.substr(0, 1500 * 4) + " ... (6004 bytes in all)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestResponse response{200, c.content, {}};
        EXPECT_EQ(debug_string(response), "status: 200, content: " + c.shown + ", header: {}");
        EXPECT_EQ(vx_core::client::rest::common::body_excerpt(c.content), c.shown);
        // The hidden form does not give even the length of the content, so it is the same text for
        // all four cases.
        EXPECT_EQ(debug_string_without_content(response), "status: 200, content: <hidden>, header: {}");
    }
}

TEST(OperationTest, LoginAndMarkedOperationsHideTheirBodies) {
    EXPECT_FALSE(Operation("place_order").bodies_are_secret());
    // The name "login" is enough to hide the bodies; other operations have to be made through
    // secret.
    EXPECT_TRUE(Operation("login").bodies_are_secret());
    EXPECT_TRUE(Operation::secret("create_listen_key").bodies_are_secret());
    EXPECT_EQ(Operation::secret("create_listen_key").name(), "create_listen_key");
}

TEST(OperationTest, NamingTheRefusalsItExpectsKeepsTheRestOfAnOperation) {
    // Static storage lets the array outlive the Operation, which may then refer to the codes
    // without copying them.
    static constexpr std::int64_t kCodes[] = {-2011};
    // expecting is called on a secret operation, to show that adding codes loses neither the name
    // nor the secrecy.
    const Operation expecting = Operation::secret("cancel_order").expecting(kCodes);
    EXPECT_TRUE(expecting.bodies_are_secret());
    EXPECT_EQ(expecting.name(), "cancel_order");
    ASSERT_EQ(expecting.expected_refusals().size(), 1u);
    EXPECT_EQ(expecting.expected_refusals()[0], -2011);
    EXPECT_TRUE(Operation("place_order").expected_refusals().empty());
}

TEST(RequestHeadTest, RefusesHeadersThatCannotStandInHttp) {
    const auto uri = vx_core::client::Uri::parse("https://api.example.com/a").value();
    const struct {
        const char* name;
        // A std::string and not a C string, because one row holds a NUL in the middle and is built
        // with an explicit length of 3.
        std::string value;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"X-KEY", "abc\tdef", nullptr},
        {"X-KEY", "abc\n", "invalid HTTP header value for \"X-KEY\""},
        {"X-KEY", "abc\r", "invalid HTTP header value for \"X-KEY\""},
        {"X-KEY", std::string("a\0b", 3), "invalid HTTP header value for \"X-KEY\""},
        {"X-KEY", "a\x7f", "invalid HTTP header value for \"X-KEY\""},
        {"X KEY", "v", "invalid HTTP header name \"X KEY\""},
        {"", "v", "invalid HTTP header name \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RequestBuilder<NoParams> request(HTTPMethod::Get, uri, "", nullptr, std::nullopt);
        // The header under test stands between two good ones, so a later good header must not
        // clear an earlier error.
        request.header("X-FIRST", "1").header(c.name, c.value).header("X-LAST", "2");
        // finish takes the builder as an rvalue, so request is not used after this line.
        auto finished = std::move(request).finish();
        if (c.error == nullptr) {
            ASSERT_TRUE(finished.has_value());
            // Three headers were added and three come back: a GET without parameters gets none of
            // its own here.
            EXPECT_EQ(finished->size(), 3u);
        } else {
            ASSERT_FALSE(finished.has_value());
            // The first fault is kept; the value itself is never quoted.
            EXPECT_EQ(finished.error().message(), c.error);
        }
    }
}

// Values are checked a word at a time: every byte at every place of values
// long enough to fill several words is judged as it would be alone.
TEST(RequestHeadTest, JudgesEveryByteWhereverItStandsInALongValue) {
    const auto uri = vx_core::client::Uri::parse("https://api.example.com/a").value();
    for (int byte = 0; byte < 256; ++byte) {
        // The rule for a single byte: tab, or 0x20 and above except 0x7F. Bytes from 0x80 to 0xFF
        // are allowed.
        const bool allowed = (byte >= 0x20 || byte == '\t') && byte != 0x7F;
        // Lengths below, at and above multiples of eight, so a byte lands in full words as well as
        // in the leftover tail; 23 is two words of eight and seven more.
        for (const std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u, 64u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string value(length, 'a');
                // Where char is signed, bytes from 0x80 turn negative here, so a signed comparison
                // with 0x20 would wrongly refuse them.
                value[at] = static_cast<char>(byte);
                RequestBuilder<NoParams> request(HTTPMethod::Get, uri, "", nullptr, std::nullopt);
                request.header("X-SIGN", value);
                auto finished = std::move(request).finish();
                // The lengths add up to 128 places, so 256 byte values make 32768 requests. ASSERT
                // stops at the first wrong verdict and does not repeat it thousands of times.
                ASSERT_EQ(finished.has_value(), allowed) << "byte " << byte << " at " << at << " of " << length;
                if (!allowed) {
                    EXPECT_EQ(finished.error().message(), "invalid HTTP header value for \"X-SIGN\"");
                }
            }
        }
    }
}

} // namespace
