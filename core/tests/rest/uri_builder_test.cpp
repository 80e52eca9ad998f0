#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vx_core/client/uri.hpp"
#include "vx_core/client/uri_builder.hpp"

namespace {

using vx_core::client::Uri;
using vx_core::client::uri_builder::UriBuilder;

struct Pair {
    std::string key;
    std::string value;
};

struct BuildCase {
    std::string name;
    std::string path;
    std::vector<Pair> pairs;
    bool include_query;
    std::string uri; // as_string() of the built URI
    std::string query; // the query returned (and signed)
};

TEST(UriBuilderTest, BuildsHttpsUris) {
    const BuildCase cases[] = {
        {"path only", "/a/b", {}, true, "https://api.example.com/a/b", ""},
        {"path only, query off", "/a/b", {}, false, "https://api.example.com/a/b", ""},
        {"pairs in order", "/a/b", {{"x", "1"}, {"y", "2"}}, true, "https://api.example.com/a/b?x=1&y=2", "x=1&y=2"},
        {"query kept out", "/a/b", {{"x", "1"}, {"y", "2"}}, false, "https://api.example.com/a/b", "x=1&y=2"},
        {"empty path", "", {{"x", "1"}}, true, "https://api.example.com/?x=1", "x=1"},
        {"empty key and value", "/a", {{"", "v"}, {"k", ""}}, true, "https://api.example.com/a?=v&k=", "=v&k="},
        {"keys repeat", "/a", {{"k", "1"}, {"k", "2"}}, true, "https://api.example.com/a?k=1&k=2", "k=1&k=2"},
        // Values that would split, end or be misread in a query stay one value.
        {"separators encoded", "/a", {{"note", "a&b=c"}}, true, "https://api.example.com/a?note=a%26b%3Dc",
         "note=a%26b%3Dc"},
        {"fragment mark encoded", "/a", {{"id", "x#y"}, {"z", "1"}}, true,
         "https://api.example.com/a?id=x%23y&z=1", "id=x%23y&z=1"},
        {"plus and space encoded", "/a", {{"q", "1 + 1"}}, true, "https://api.example.com/a?q=1%20%2B%201",
         "q=1%20%2B%201"},
        {"percent encoded", "/a", {{"q", "100%"}}, true, "https://api.example.com/a?q=100%25", "q=100%25"},
        {"non-ASCII encoded", "/a", {{"name", "\xC3\xA9t\xC3\xA9"}}, true,
         "https://api.example.com/a?name=%C3%A9t%C3%A9", "name=%C3%A9t%C3%A9"},
        {"JSON list encoded", "/a", {{"symbols", R"(["BTCUSDT","ETHUSDT"])"}}, true,
         "https://api.example.com/a?symbols=%5B%22BTCUSDT%22,%22ETHUSDT%22%5D",
         "symbols=%5B%22BTCUSDT%22,%22ETHUSDT%22%5D"},
        {"query characters kept", "/a", {{"t", "2024-01-01T00:00:00Z"}, {"l", "a,b;c/d?e@f"}}, true,
         "https://api.example.com/a?t=2024-01-01T00:00:00Z&l=a,b;c/d?e@f", "t=2024-01-01T00:00:00Z&l=a,b;c/d?e@f"},
        {"encoded key", "/a", {{"a b", "1"}}, true, "https://api.example.com/a?a%20b=1", "a%20b=1"},
    };
    // The second pass builds what the first one built (and remembered) again.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (pass == 0 ? "" : ", again"));
            auto builder = UriBuilder::from_path(c.path);
            for (const auto& pair : c.pairs)
                builder.add_kv(pair.key, pair.value);
            EXPECT_EQ(builder.query(), c.query);
            const auto built = std::move(builder).build_uri_and_query("api.example.com", c.include_query);
            ASSERT_TRUE(built.has_value()) << built.error();
            EXPECT_EQ(built->first.as_string(), c.uri);
            EXPECT_EQ(built->second, c.query);
            EXPECT_EQ(built->first.scheme(), "https");
            // What a signer reads from the URI is what the server receives.
            if (c.include_query)
                EXPECT_EQ(built->first.query(), c.query);
            else
                EXPECT_EQ(built->first.query(), "");
        }
    }
}

TEST(UriBuilderTest, ManyHostsAndPathsEachGetTheirOwnUri) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 50; ++i) {
            SCOPED_TRACE(i);
            const std::string host = "h" + std::to_string(i % 7) + ".example.com:" + std::to_string(1000 + i);
            const std::string path = "/p/" + std::to_string(i);
            auto built = UriBuilder::from_path(path).build_uri(host, true);
            ASSERT_TRUE(built.has_value()) << built.error();
            EXPECT_EQ(built->as_string(), "https://" + host + path);
            EXPECT_EQ(built->port(), 1000 + i);
        }
    }
    // A refused host is refused every time.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_FALSE(UriBuilder::from_path("/a").build_uri("user@api.example.com", true).has_value());
}

TEST(UriBuilderTest, SignatureOverTheQueryTravelsWithIt) {
    auto builder = UriBuilder::from_path("/api/v3/order");
    builder.add_kv("symbol", "BTCUSDT").add_kv("side", "BUY&quantity=100");
    const std::string signed_text(builder.query());
    builder.add_kv("signature", "abc123");
    const auto uri = std::move(builder).build_uri("api.binance.com", true).value();
    EXPECT_EQ(uri.query(), signed_text + "&signature=abc123");
    EXPECT_EQ(signed_text, "symbol=BTCUSDT&side=BUY%26quantity%3D100");
}

TEST(UriBuilderTest, HostMayCarryAPort) {
    const auto uri = UriBuilder::from_path("/a").build_uri("localhost:8443", true).value();
    EXPECT_EQ(uri.as_string(), "https://localhost:8443/a");
    EXPECT_EQ(uri.host(), "localhost");
    EXPECT_EQ(uri.port(), 8443);
    EXPECT_EQ(uri.authority(), "localhost:8443");
}

struct FailureCase {
    std::string name;
    std::string path;
    std::string host;
    std::string message_start;
};

TEST(UriBuilderTest, RefusesPathsAndHostsThatAreNotWhatTheyClaim) {
    const std::string path_error = "Unable create PathAndQuery from UriQueryBuilder: ";
    const std::string host_error = "Unable build authority for url: ";
    const FailureCase cases[] = {
        {"space in path", "/a b", "api.example.com", path_error},
        {"question mark in path", "/a?x=1", "api.example.com", path_error},
        {"fragment in path", "/a#b", "api.example.com", path_error},
        {"relative path", "a/b", "api.example.com", path_error},
        {"control byte in path", "/a\n", "api.example.com", path_error},
        {"host with scheme", "/a", "https://api.example.com", host_error},
        {"host with path", "/a", "api.example.com/v5", host_error},
        {"empty host", "/a", "", host_error},
        {"host with user", "/a", "user@api.example.com", host_error},
        {"host with space", "/a", "api example.com", host_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = UriBuilder::from_path(c.path).build_uri(c.host, true);
        ASSERT_FALSE(built.has_value());
        EXPECT_TRUE(built.error().message().starts_with(c.message_start)) << built.error().message();
    }
}

TEST(UriBuilderTest, GrowsPastItsInitialCapacity) {
    UriBuilder builder(8, "/a");
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        builder.add_kv("k" + std::to_string(i), std::to_string(i));
        expected += (i == 0 ? "" : "&") + ("k" + std::to_string(i)) + "=" + std::to_string(i);
    }
    EXPECT_EQ(builder.query(), expected);
    EXPECT_EQ(std::move(builder).build_uri("h.example", true).value().query(), expected);
}

TEST(UriTest, ParsesAbsoluteAddresses) {
    const auto uri = Uri::parse("https://api.bybit.com:8443/v5/market?x=1&y=%20").value();
    EXPECT_EQ(uri.scheme(), "https");
    EXPECT_EQ(uri.host(), "api.bybit.com");
    EXPECT_EQ(uri.port(), 8443);
    EXPECT_EQ(uri.path(), "/v5/market");
    EXPECT_EQ(uri.query(), "x=1&y=%20");
    EXPECT_EQ(uri.path_and_query(), "/v5/market?x=1&y=%20");
    // Error texts show no query: it may hold a signature.
    EXPECT_EQ(to_string(uri), "https://api.bybit.com:8443");

    const auto bare = Uri::parse("https://api.bybit.com").value();
    EXPECT_EQ(bare.port(), 443);
    EXPECT_EQ(bare.path(), "/");
    EXPECT_EQ(bare.path_and_query(), "/");

    EXPECT_EQ(Uri::parse("HTTPS://api.bybit.com/a").value().as_string(), "https://api.bybit.com/a");

    const auto v6 = Uri::parse("https://[::1]:9000/a").value();
    EXPECT_EQ(v6.host(), "::1");
    EXPECT_EQ(v6.authority(), "[::1]:9000");
}

// Texts that name one of a venue's addresses show its path, but no listen
// key or token: long path segments and every query value are masked, in the
// address and wherever the address's pieces are echoed back.
TEST(UriTest, MaskedFormKeepsAVenuesPathWordsAndHidesKeysAndTokens) {
    const std::string listen_key = "pqia91ma19a5s61cv6a81va65sdf19v8a65a1a5s61cv6a81va65sdf19v8a6";
    const std::string token = "2neAiuYvAU61ZDXANAGAsiL4-iAExhsBXZxftpOeh_55i3Ysy2q2LEsEWU64mdzUOPusi34M_wGoSf7iNyEWJ4aBZ";
    const struct {
        std::string address;
        std::string shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {"wss://wsaws.okx.com:8443/ws/v5/business", "wss://wsaws.okx.com:8443/ws/v5/business", {}},
        {"wss://fstream.binance.com/private/ws/" + listen_key, "wss://fstream.binance.com/private/ws/***", {listen_key}},
        {"wss://ws-api-spot.kucoin.com/?token=" + token + "&connectId=c-17", "wss://ws-api-spot.kucoin.com/?token=***&connectId=***",
         {token, "c-17"}},
        {"wss://wspap.okx.com:8443/ws/v5/private?brokerId=9999", "wss://wspap.okx.com:8443/ws/v5/private?brokerId=***",
         {"9999"}},
        // Sixteen characters are still a path word; a bare parameter may be a token.
        {"wss://h.test/abcdefghijklmnop/abcdefghijklmnopq?" + token, "wss://h.test/abcdefghijklmnop/***?***",
         {token, "abcdefghijklmnopq"}},
        {"wss://h.test", "wss://h.test/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto uri = Uri::parse(c.address).value();
        EXPECT_EQ(to_masked_string(uri), c.shown);
        const auto pieces = masked_pieces(uri);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.hidden);
    }
}

TEST(UriTest, RefusesWhatCannotBeSentAsIs) {
    for (const char* text : {"https://api.example.com/a#frag", "/relative", "https://api.example.com/a b",
                             "https://u:p@api.example.com/", "https:///nohost", "https://h:99999/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Uri::parse(text).has_value());
    }
}

TEST(UriBuilderTest, PercentEncodingKeepsOnlyUnreservedBytes) {
    const struct {
        std::string_view text, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c+d?e#f%", "a%20b%2Fc%2Bd%3Fe%23f%25"},
        {std::string_view("\x00\x1F\x7F", 3), "%00%1F%7F"},
        {"caf\xC3\xA9", "caf%C3%A9"}, // each byte of a UTF-8 letter, whatever the locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        std::string out = "/prefix/";
        vx_core::client::uri_builder::append_percent_encoded(out, c.text);
        EXPECT_EQ(out, "/prefix/" + std::string(c.encoded));
    }
}

} // namespace
