#pragma once

// What ties a Gate.io futures stop to the order it places once triggered.
// A price-triggered order's pushes ("futures.autoorders") name it by its id
// alone, and the order it places when triggered ("trade_id") is pushed on
// "futures.orders" under an id and a source text of its own. Both are told
// under the stop's ids (the client order id it was placed under, the
// trigger order's id), so that its fills reach whoever placed the stop: the
// trigger order's changes as they come, the placed order's once the trigger
// order names it, whichever of the two pushes comes first. Only the placed
// order's fills and its end are told: the trigger order's own pushes tell
// the steps before. Shared by the two streams of one listener.
//
// Gate.io pushes both before the placement's reply names the trigger order
// as often as after, so:
// - a trigger order's push of an id nobody recorded is held while a
//   placement on its contract is under way, and told under the stop's ids
//   once the reply records the id (in the order the pushes came), or passed
//   on as nobody's once no placement it may belong to is under way (one of
//   unknown outcome counts until it is claimed or forgotten);
// - an order push of no client of ours is held while a stop of ours on its
//   contract waits (or its placement is under way): a trigger order may yet
//   name it. Told once, as the stop, when one does; passed on as it is when
//   none can any more, or after kOrderWait at most. One pushed while no stop
//   of ours can have placed it is passed on at once (and kept, should a
//   trigger order name it later).
// Every collection is bounded; what a bound drops is passed on, not lost.
// Time comes in from the caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gateio/common/futures_models.hpp"
#include "gateio/common/placed_triggers.hpp"
#include "kit/recent_map.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"

namespace vx_exchanges::gateio::ws {

class TriggeredOrders {
public:
    using Update = vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate;
    using Clock = std::chrono::steady_clock;

    // Whose a trigger order is comes from `placed` (the settlement's memory),
    // whose news from now on the caller hands to placement_changed.
    explicit TriggeredOrders(PlacedTriggers& placed) : placed_(placed), heard_(placed.records()) {}

    // The updates to tell for a trigger order's push, `update` being its
    // conversion with no client order id.
    std::vector<Update> trigger_changed(const gateio::models::PriceTriggeredOrder& order, Update update);
    // The updates to tell for a futures order's push, `update` being its
    // conversion.
    std::vector<Update> order_changed(Update update, Clock::time_point now);
    // The updates a placement's change releases (PlacedTriggers::watch).
    std::vector<Update> placement_changed(const PlacementChange& change);
    // The news of the memory's first `records` records need not come (the
    // caller started watching before they were counted).
    void heard_until(std::uint64_t records);
    // The held orders whose wait ended by `now`, and the held trigger
    // orders no placement may claim any more (one of unknown outcome was
    // forgotten), passed on.
    std::vector<Update> expire(Clock::time_point now);
    // When the wait of the first held order ends, or a placement of unknown
    // outcome that held trigger orders may belong to is forgotten; none
    // while none waits.
    std::optional<Clock::time_point> next_expiry();

    static constexpr std::size_t kKept = 4096;
    // Orders of no client of ours, and trigger orders of no recorded id, held.
    static constexpr std::size_t kUnclaimedKept = 256;
    static constexpr Clock::duration kOrderWait = std::chrono::seconds(3);

private:
    using Symbol = vx_core::domain::exchanges::entities::CurrencyPair;
    struct Link {
        std::string exchange_order_id; // the trigger order's
        std::string client_order_id;
    };
    struct Unclaimed {
        Update update;             // the latest push
        bool told = false;         // passed on already
        Clock::time_point until{}; // while not told: when it is, at the latest
    };
    struct Held {
        Symbol symbol;
        // In the order they came, the latest of each status.
        std::vector<std::pair<gateio::models::PriceTriggeredOrder, Update>> pushes;
    };
    struct Ours {
        Symbol symbol;
        bool waiting = true;
    };

    // `update` of a placed order as the stop it stands for; none for a step
    // that neither fills nor ends it.
    static std::vector<Update> as_stop(Update update, const Link& link);
    // A trigger order's push told under `client` ("": nobody's of ours).
    void tell_trigger(const gateio::models::PriceTriggeredOrder& order, Update update, const std::string& client,
                      std::vector<Update>& out);
    // The held pushes of trigger order `id`, told under `client`.
    void release_trigger(std::uint64_t id, const std::string& client, std::vector<Update>& out);
    // The held orders that no trigger order of ours can name any more.
    void release_orders(std::vector<Update>& out);
    // The held trigger orders whose owner is known now, or that no
    // placement may claim any more, then release_orders.
    void release_held(std::vector<Update>& out);
    bool may_be_ours(const Symbol& symbol);

    PlacedTriggers& placed_;
    std::mutex mutex_;
    // The memory's records whose news came (or need not): one past it may
    // be of a stop of ours that this side has not heard of yet.
    std::uint64_t heard_ = 0;
    kit::RecentMap<std::uint64_t, Link, kKept> links_;                  // by the placed order's id
    kit::RecentMap<std::uint64_t, Unclaimed, kUnclaimedKept> unclaimed_; // by order id
    kit::RecentMap<std::uint64_t, Held, kUnclaimedKept> held_;          // by trigger order id
    kit::RecentMap<std::uint64_t, Ours, kKept> ours_;                    // stops of ours heard of, by trigger order id
};

} // namespace vx_exchanges::gateio::ws
