#pragma once

// Finding the trigger order a placement made when its reply was lost.
// Gate.io keeps no client text on a price-triggered order, so the only way
// back to it is what the request set: the trigger order Gate.io lists with
// the same contract, initial size and price, reduce-only and close, trigger
// price and rule, created no earlier than the request left (less what
// Gate.io's clock may lag ours). An id some other placement of ours holds
// is not it. Pure: the caller lists, asks whose an id is, and records.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-price-triggered-orders-2

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "gateio/common/futures_models.hpp"

namespace vx_exchanges::gateio {

// What a trigger order's placement sent, in Gate.io's units.
struct SentTrigger {
    std::string contract;
    double size = 0;  // signed contracts
    double price = 0; // the initial order's; 0 at the market
    bool reduce_only = false;
    double trigger_price = 0;
    std::uint64_t rule = 0; // 1: at or above, 2: at or below
    double sent_at = 0;     // seconds since the epoch, as Gate.io's create_time
};

// How much earlier than our clock's send time Gate.io's create_time may read.
inline constexpr double kClockAllowanceSeconds = 2.0;

struct TriggerMatch {
    enum class Kind { None, One, Several };
    Kind kind = Kind::None;
    std::size_t index = 0; // One: the listed order's
};

// The trigger orders of `listed` that `sent` made: none, the one (its
// index), or several alike, which cannot be told apart. `taken(id)`: the id
// is already another placement's.
TriggerMatch match_sent(const SentTrigger& sent, std::span<const gateio::models::PriceTriggeredOrder> listed,
                        const std::function<bool(std::uint64_t)>& taken);

} // namespace vx_exchanges::gateio
