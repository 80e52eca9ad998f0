// Broken input never crashes the reader: every cut of a valid document and
// random byte damage give an error value (or, for damage, maybe a value).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <boost/json/value.hpp>

#include "test_records.hpp"
#include "vx_core/json/raw.hpp"

namespace {

using namespace json_test;

// The outer braces matter: they make each shorter prefix incomplete, whereas a bare number such as
// 1.5 would still read after a cut to 1. The key "extra" is no field of Envelope, so its nested
// value runs through the skipping of unknown keys. The three klines take different routes: full
// names, an array by position, and the aliases "s" and "o".
const std::string kEnvelope =
    R"({"type":"snapshot","ts":1672304486868,"topic":"kline.1.BTCUSDT","extra":{"x":[1,-2.5e-3,true,)"
    R"(null,"\u00e9\ud83d\ude00\n"]},"data":[{"symbol":"BTCUSDT","open":"16,578.50","volume":3.5},)"
    R"(["ETH","1.25",null],{"s":"X","o":7,"volume":null}]})";
// The tag stands between two fields, so cuts fall before, inside and after it.
const std::string kTagged = R"({"e":{"side":"Buy","type":"trade","price":-1e2}})";
const std::string kUntagged = R"([1.5,"x",-0,"\"",2e-400])";

// An ASSERT in this helper returns from the helper alone, so a failure for one type leaves the
// caller to go on with the next.
template <typename T>
void every_prefix_fails(const std::string& document) {
    // The whole document has to read first, or the failures below would prove nothing about
    // cutting.
    ASSERT_TRUE(json::from_str<T>(document)) << document;
    // Starts at 0, the empty input, and stops one byte short of the full document.
    for (std::size_t length = 0; length < document.size(); ++length) {
        const std::string cut = document.substr(0, length);
        auto result = json::from_str<T>(cut);
        ASSERT_FALSE(result) << "prefix of length " << length << " was read: " << cut;
        // A cut document always fails on its syntax, which has a position.
        EXPECT_TRUE(result.error().has_position()) << result.error() << " for " << cut;
    }
}

TEST(JsonRobustness, EveryPrefixOfADocumentFails) {
    every_prefix_fails<Envelope<std::vector<Kline>>>(kEnvelope);
    every_prefix_fails<boost::json::value>(kEnvelope);
    every_prefix_fails<json::RawJson>(kEnvelope);
    every_prefix_fails<EventHolder>(kTagged);
    every_prefix_fails<std::vector<NumberOrText>>(kUntagged);
}

// The generator is passed by reference, so successive calls continue one sequence. Changing the
// rounds or the order of the calls changes the damage done in later ones.
template <typename T>
void read_damaged(std::mt19937& random, const std::string& document, int rounds) {
    // Mostly bytes that have a meaning in JSON, plus a control character, the lead byte of a
    // two-byte UTF-8 sequence and 0xFF, which UTF-8 does not use. The draws below take sizeof
    // minus 1 to leave out the closing NUL.
    static constexpr char kBytes[] = "{}[]\",:\\-+.0123456789eEtfnu \n\x01\xC3\xFF";
    for (int i = 0; i < rounds; ++i) {
        std::string damaged = document;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0: damaged[at] = kBytes[random() % (sizeof kBytes - 1)]; break;
            case 1: damaged.erase(at, 1); break;
            default: damaged.insert(at, 1, kBytes[random() % (sizeof kBytes - 1)]); break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (damaged.empty())
                damaged = "[";
        }
        auto result = json::from_str<T>(damaged);
        // Damage can leave valid JSON, for instance one digit replaced by another, so success is
        // accepted and just the error's text is checked.
        if (!result) {
            EXPECT_FALSE(result.error().message().empty());
        }
    }
}

TEST(JsonRobustness, DamagedDocumentsNeverCrash) {
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    read_damaged<Envelope<std::vector<Kline>>>(random, kEnvelope, 3000);
    read_damaged<boost::json::value>(random, kEnvelope, 1000);
    read_damaged<json::RawJson>(random, kEnvelope, 1000);
    read_damaged<EventHolder>(random, kTagged, 2000);
    read_damaged<std::vector<NumberOrText>>(random, kUntagged, 2000);
    read_damaged<std::vector<OptionType>>(random, R"(["Put",{"Call":null},"p"])", 2000);
}

} // namespace
