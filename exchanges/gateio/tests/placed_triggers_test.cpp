// The memory of the trigger orders placed here: whose an id is, which
// placements are under way, and what the streams watching it are told.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateio/common/placed_triggers.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::gateio::PlacedTrigger;
using vx_exchanges::gateio::PlacedTriggers;
using vx_exchanges::gateio::PlacementChange;

const ent::CurrencyPair kBtcContract{"BTC", "USDT"};
const ent::CurrencyPair kEthContract{"ETH", "USDT"};

PlacedTrigger recorded_trigger(std::uint64_t id, std::string client) {
    PlacedTrigger t;
    t.exchange_order_id.value = std::to_string(id);
    t.client_order_id.value = std::move(client);
    return t;
}

struct SeenChange {
    std::string symbol;
    std::uint64_t id;
    std::string client;
    bool placing; // the contract's placements as the watcher found them
    bool operator==(const SeenChange&) const = default;
};

TEST(GateIoPlacedTriggers, APlacementIsUnderWayUntilItEndsHoweverItEnds) {
    PlacedTriggers memory;
    std::vector<SeenChange> seen;
    // The watcher asks the memory again: it is told outside the memory's lock.
    auto watching = memory.watch([&](const PlacementChange& c) {
        seen.push_back({c.symbol.symbol('/'), c.id, c.client_order_id, memory.placing(c.symbol)});
    });
    {
        auto first = memory.begin(kBtcContract);
        {
            auto second = memory.begin(kBtcContract);
            EXPECT_TRUE(memory.placing(kBtcContract));
            EXPECT_FALSE(memory.placing(kEthContract));
            EXPECT_EQ(memory.owner_of(7, kBtcContract).client_order_id, std::nullopt);
            EXPECT_TRUE(memory.owner_of(7, kBtcContract).placing) << "its reply may yet record it";
            EXPECT_FALSE(memory.owner_of(7, kEthContract).placing);
            second.placed(recorded_trigger(7, "t-a"));
        }
        EXPECT_EQ(memory.owner_of(7, kEthContract).client_order_id, "t-a");
        EXPECT_TRUE(memory.placing(kBtcContract)) << "the first is still under way";
        // Its reply was lost: it ends recording nothing.
    }
    EXPECT_FALSE(memory.placing(kBtcContract));
    EXPECT_FALSE(memory.owner_of(8, kBtcContract).placing);
    EXPECT_EQ(memory.client_of(7), "t-a");
    EXPECT_EQ(seen, (std::vector<SeenChange>{{"BTC/USDT", 7, "t-a", true},
                                      {"BTC/USDT", 0, "", true},
                                      {"BTC/USDT", 0, "", false}}));
    watching.reset();
    { auto gone = memory.begin(kEthContract); }
    EXPECT_EQ(seen.size(), 3u) << "a watcher whose handle is gone is told nothing";
}

TEST(GateIoPlacedTriggers, AnIdIsRecordedOrStillMayBeWhileOtherThreadsPlace) {
    // The stream asks whose an id is while the REST side records it and
    // ends its placement: it never finds it nobody's.
    PlacedTriggers memory;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        const std::uint64_t id = 1000 + static_cast<std::uint64_t>(round);
        std::optional<PlacedTriggers::Placement> placing;
        placing.emplace(memory.begin(kBtcContract));
        std::atomic<bool> nobodys{false};
        std::thread stream([&] {
            for (;;) {
                const auto owner = memory.owner_of(id, kBtcContract);
                if (owner.client_order_id)
                    return;
                if (!owner.placing) {
                    nobodys = true;
                    return;
                }
            }
        });
        std::thread rest([&] {
            placing->placed(recorded_trigger(id, "t-" + std::to_string(round)));
            placing.reset();
        });
        rest.join();
        stream.join();
        ASSERT_FALSE(nobodys) << "round " << round;
    }
}

// A placement that left what it sent, and the trigger order it would record
// under "t-lost".
PlacedTriggers::Unanswered unanswered(std::string client = "t-lost") {
    PlacedTriggers::Unanswered left;
    left.sent.contract = "BTC_USDT";
    left.sent.size = -100;
    left.sent.trigger_price = 29500;
    left.sent.rule = 2;
    left.placed.client_order_id.value = std::move(client);
    left.placed.symbol = "BTC_USDT";
    return left;
}

TEST(GateIoPlacedTriggers, OnlyAPlacementOfUnknownOutcomeIsRememberedAndStaysUnderWay) {
    enum class End { Placed, Refused, Unknown };
    for (const End end : {End::Placed, End::Refused, End::Unknown}) {
        SCOPED_TRACE(static_cast<int>(end));
        PlacedTriggers memory;
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const double before = std::chrono::duration<double>(since_epoch).count();
        {
            auto placing = memory.begin(kBtcContract, unanswered());
            if (end == End::Placed)
                placing.placed(recorded_trigger(7, "t-lost"));
            if (end == End::Refused)
                placing.refused();
        }
        const auto lost = memory.lost("t-lost");
        EXPECT_EQ(lost.has_value(), end == End::Unknown);
        EXPECT_EQ(memory.placing(kBtcContract), end == End::Unknown) << "its trigger order may yet be claimed";
        EXPECT_FALSE(memory.placing(kEthContract));
        if (lost) {
            EXPECT_EQ(lost->contract, "BTC_USDT");
            EXPECT_GE(lost->sent_at, before) << "stamped when the placement began";
            EXPECT_LE(lost->sent_at, before + 60);
        }
    }
}

TEST(GateIoPlacedTriggers, AClaimRecordsTheTriggerOrderAsItsReplyWouldHave) {
    PlacedTriggers memory;
    std::vector<SeenChange> seen;
    auto watching = memory.watch([&](const PlacementChange& c) {
        seen.push_back({c.symbol.symbol('/'), c.id, c.client_order_id, memory.placing(c.symbol)});
    });
    { auto other = memory.begin(kBtcContract, unanswered("t-other")); other.placed(recorded_trigger(7, "t-other")); }
    { auto lost = memory.begin(kBtcContract, unanswered()); }
    EXPECT_EQ(memory.owner_of(8, kBtcContract).client_order_id, std::nullopt);
    EXPECT_TRUE(memory.owner_of(8, kBtcContract).placing);
    const std::uint64_t records = memory.records();

    EXPECT_EQ(memory.claim("t-lost", 7), std::nullopt) << "the other placement's";
    EXPECT_EQ(memory.claim("t-never", 8), std::nullopt) << "no such placement";
    ASSERT_TRUE(memory.lost("t-lost"));
    const auto claimed = memory.claim("t-lost", 8);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->exchange_order_id.value, "8");
    EXPECT_EQ(claimed->orig.id, 8u);
    EXPECT_EQ(claimed->client_order_id.value, "t-lost");
    EXPECT_EQ(claimed->symbol, "BTC_USDT") << "the rest of it as it would have been recorded";
    EXPECT_EQ(memory.client_of(8), "t-lost");
    EXPECT_EQ(memory.by_client("t-lost")->exchange_order_id.value, "8");
    EXPECT_EQ(memory.records(), records + 1);
    EXPECT_FALSE(memory.lost("t-lost"));
    EXPECT_FALSE(memory.placing(kBtcContract));
    EXPECT_EQ(memory.claim("t-lost", 8), std::nullopt) << "claimed once";
    EXPECT_EQ(seen, (std::vector<SeenChange>{{"BTC/USDT", 7, "t-other", true},
                                             {"BTC/USDT", 0, "", false},
                                             {"BTC/USDT", 0, "", true},
                                             {"BTC/USDT", 8, "t-lost", false}}));
}

TEST(GateIoPlacedTriggers, APlacementOfUnknownOutcomeIsForgottenInTime) {
    auto now = std::chrono::steady_clock::now();
    PlacedTriggers memory([&] { return now; });
    { auto first = memory.begin(kBtcContract, unanswered("t-first")); }
    now += std::chrono::minutes(1);
    { auto second = memory.begin(kEthContract, unanswered("t-second")); }
    EXPECT_EQ(memory.next_forgotten(), now - std::chrono::minutes(1) + PlacedTriggers::kLostFor);
    now += PlacedTriggers::kLostFor - std::chrono::minutes(1);
    EXPECT_FALSE(memory.lost("t-first"));
    EXPECT_FALSE(memory.placing(kBtcContract));
    EXPECT_EQ(memory.claim("t-first", 8), std::nullopt);
    EXPECT_TRUE(memory.placing(kEthContract));
    EXPECT_EQ(memory.next_forgotten(), now + std::chrono::minutes(1));
    now += std::chrono::minutes(1);
    EXPECT_FALSE(memory.lost("t-second"));
    EXPECT_EQ(memory.next_forgotten(), std::nullopt);
}

} // namespace
