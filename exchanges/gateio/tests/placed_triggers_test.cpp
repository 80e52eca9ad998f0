// The memory of the trigger orders placed here: whose an id is, which
// placements are under way, and what the streams watching it are told.

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
