// Which of Gate.io's listed trigger orders a placement whose reply was lost
// made, by what it sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gateio/common/sent_trigger.hpp"

namespace {

namespace gm = vx_exchanges::gateio::models;
using vx_exchanges::gateio::kClockAllowanceSeconds;
using vx_exchanges::gateio::match_sent;
using vx_exchanges::gateio::SentTrigger;
using vx_exchanges::gateio::TriggerMatch;
using Kind = TriggerMatch::Kind;

constexpr double kSentAt = 1766966400.25;

// The stop loss of a long of 123 contracts, sent at kSentAt.
SentTrigger stop_loss() {
    SentTrigger sent;
    sent.contract = "BTC_USDT";
    sent.size = -123;
    sent.price = 0;
    sent.reduce_only = true;
    sent.trigger_price = 29500;
    sent.rule = 2;
    sent.sent_at = kSentAt;
    return sent;
}

// Gate.io's record of exactly what stop_loss() sent, as it lists it.
gm::PriceTriggeredOrder listed(std::uint64_t id, std::string status = "open") {
    gm::PriceTriggeredOrder order;
    order.id = id;
    order.initial.contract = "BTC_USDT";
    order.initial.size = -123;
    order.initial.price = 0;
    order.initial.reduce_only = true;
    order.initial.is_reduce_only = true;
    order.trigger.price = 29500;
    order.trigger.rule = 2;
    order.create_time = kSentAt + 0.03;
    order.status = std::move(status);
    if (order.status == "finished") {
        order.finish_as = "succeeded";
        order.trade_id = 74046511;
    }
    return order;
}

template <typename Change>
gm::PriceTriggeredOrder changed(std::uint64_t id, Change change) {
    auto order = listed(id);
    change(order);
    return order;
}

struct ListedCase {
    const char* name;
    std::vector<gm::PriceTriggeredOrder> listed;
    std::set<std::uint64_t> taken; // ids another placement of ours holds
    Kind kind;
    std::uint64_t id = 0; // One: the one found
    std::function<void(SentTrigger&)> sending = [](SentTrigger&) {};
};

TEST(GateIoSentTrigger, TheListedTriggerOrderThePlacementMade) {
    using Order = gm::PriceTriggeredOrder;
    const std::vector<ListedCase> cases = {
        {"one match", {listed(11)}, {}, Kind::One, 11},
        {"one match among others of the account",
         {changed(10, [](Order& o) { o.trigger.price = 29400; }), listed(11),
          changed(12, [](Order& o) { o.initial.size = 123; })},
         {}, Kind::One, 11},
        {"a finished one: fired before anyone asked", {listed(11, "finished")}, {}, Kind::One, 11},
        {"reduce-only told by is_reduce_only alone", {changed(11, [](Order& o) { o.initial.reduce_only = false; })},
         {}, Kind::One, 11},
        {"a clock behind ours by less than the allowance",
         {changed(11, [](Order& o) { o.create_time = kSentAt - kClockAllowanceSeconds + 0.5; })}, {}, Kind::One, 11},
        {"none listed", {}, {}, Kind::None},
        {"another trigger price", {changed(11, [](Order& o) { o.trigger.price = 29501; })}, {}, Kind::None},
        {"another rule", {changed(11, [](Order& o) { o.trigger.rule = 1; })}, {}, Kind::None},
        {"another contract", {changed(11, [](Order& o) { o.initial.contract = "ETH_USDT"; })}, {}, Kind::None},
        {"another size", {changed(11, [](Order& o) { o.initial.size = -122; })}, {}, Kind::None},
        {"another side", {changed(11, [](Order& o) { o.initial.size = 123; })}, {}, Kind::None},
        {"a limit price", {changed(11, [](Order& o) { o.initial.price = 29450; })}, {}, Kind::None},
        {"not reduce-only", {changed(11, [](Order& o) { o.initial.reduce_only = o.initial.is_reduce_only = false; })},
         {}, Kind::None},
        {"a close of the whole position", {changed(11, [](Order& o) { o.initial.is_close = true; })}, {}, Kind::None},
        {"made before the request left",
         {changed(11, [](Order& o) { o.create_time = kSentAt - kClockAllowanceSeconds - 1; })}, {}, Kind::None},
        {"two alike cannot be told apart", {listed(11), listed(12)}, {}, Kind::Several},
        {"one of two alike already claimed by another", {listed(11), listed(12)}, {11}, Kind::One, 12},
        {"the only one already claimed by another", {listed(11)}, {11}, Kind::None},
        {"a stop entry is no reduce-only order", {listed(11)}, {}, Kind::None, 0,
         [](SentTrigger& s) { s.reduce_only = false; }},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto taken = [&](std::uint64_t id) { return c.taken.contains(id); };
        SentTrigger sent = stop_loss();
        c.sending(sent);
        const TriggerMatch match = match_sent(sent, c.listed, taken);
        EXPECT_EQ(match.kind, c.kind);
        if (c.kind == Kind::One && match.kind == Kind::One) {
            EXPECT_EQ(c.listed[match.index].id, c.id);
        }
    }
}

} // namespace
