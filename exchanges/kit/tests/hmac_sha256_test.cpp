#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "openssl_oracle.hpp"

namespace {

using vx_exchanges::kit::HmacSha256Key;

// RFC 4231 known answers, plus the empty key that Bybit's public clients use.
struct KnownAnswer {
    const char* name;
    std::string key;
    std::string message;
    const char* hex;
};

TEST(HmacSha256Key, MatchesKnownAnswers) {
    const std::vector<KnownAnswer> vectors{
        {"rfc4231 case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"rfc4231 case 6, key longer than a block", std::string(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"empty key", "", "170000000000015000", "043b298ca62d5c5cc370cd5f0cf1f5c567939bed33546d13169f64053a8c191f"},
    };
    for (const KnownAnswer& v : vectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(HmacSha256Key(v.key).sign_hex(v.message), v.hex);
    }
}

TEST(HmacSha256Key, AgreesWithOpenSslAcrossBlockBoundaries) {
    using namespace vx_exchanges::kit::testing;
    for_block_boundaries(64, [](const std::string& key, const std::string& message) {
        const std::string expected = openssl_hmac_hex("SHA256", key, message);
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_EQ(HmacSha256Key(key).sign_hex(message), expected);
    });
}

TEST(HmacSha256Key, Base64FormOfTheSameDigest) {
    EXPECT_EQ(HmacSha256Key("Jefe").sign_base64("what do ya want for nothing?"),
              "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

// One key signs from many threads at once; every signature must be the
// sequential one (the shared digest states are only read).
TEST(HmacSha256Key, SignsConcurrentlyWithOneKey) {
    const HmacSha256Key key("test-secret");
    const std::string expected = key.sign_hex("payload");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                if (key.sign_hex("payload") != expected)
                    ++mismatches[static_cast<std::size_t>(t)];
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace
