#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/hmac_sha512.hpp"
#include "openssl_oracle.hpp"

namespace {

using vx_exchanges::kit::HmacSha512Key;

TEST(HmacSha512Key, MatchesKnownAnswers) {
    struct Vector {
        const char* name;
        std::string key;
        std::string message;
        const char* hex;
    };
    // RFC 4231 cases 2 and 6 (a key longer than SHA-512's 128-byte block).
    const std::vector<Vector> vectors{
        {"rfc4231 case 2", "Jefe", "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6"
         "b4b636e070a38bce737"},
        {"rfc4231 case 6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0a"
         "ec8b915a985d786598"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(HmacSha512Key(v.key).sign_hex(v.message), v.hex);
    }
}

TEST(HmacSha512Key, AgreesWithOpenSslAcrossBlockBoundaries) {
    using namespace vx_exchanges::kit::testing;
    for_block_boundaries(128, [](const std::string& key, const std::string& message) {
        const std::string expected = openssl_hmac_hex("SHA512", key, message);
        ASSERT_EQ(expected.size(), 128u);
        EXPECT_EQ(HmacSha512Key(key).sign_hex(message), expected);
        EXPECT_EQ(vx_exchanges::kit::sha512_hex(message), openssl_sha512_hex(message));
    });
}

TEST(Sha512Hex, OfTheEmptyText) {
    EXPECT_EQ(vx_exchanges::kit::sha512_hex(""),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
              "47417a81a538327af927da3e");
}

} // namespace
