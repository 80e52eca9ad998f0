#pragma once

// The price-triggered orders this process placed on Gate.io futures, by the
// client order id the caller gave them and by Gate.io's id. Gate.io keeps no
// client text on a trigger order (the initial order's "text" is its source),
// so only this memory ties one back to the stop it is: a cancel by the
// client order id finds the trigger order here, and the private stream,
// whose pushes name the trigger order by its id alone, tells its changes
// under that client order id. One memory per settlement, shared by the
// market's REST and stream clients; the most recent orders only.
//
// Gate.io pushes a trigger order as soon as it holds it, often before the
// reply that names its id reaches the client. So the memory also knows the
// placements under way per contract, and tells the streams that watch it
// when a reply records an id and when a placement ends: a push of an id
// nobody recorded yet is held while a placement it may belong to is under
// way, and told once its reply says whose it is.
//
// A placement whose reply never came (a timeout, an HTTP 503, a cut
// connection: Gate.io may hold the trigger order) is remembered with what it
// sent, for as long as a trader asks about such an order, until the trigger
// order found at Gate.io is claimed for it; meanwhile it counts as under way
// on its contract, so the pushes of ids nobody recorded stay held, and a
// claim releases them as a reply would.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateio/common/futures_models.hpp"
#include "gateio/common/sent_trigger.hpp"
#include "kit/recent_map.hpp"

namespace vx_exchanges::gateio {

using PlacedTrigger = vx_core::domain::exchanges::entities::order::UnifiedOrder<gateio::models::FuturesOrder>;

// A placement's news for the streams: its reply recorded the trigger order
// `id` under `client_order_id`, the memory's `record`th, or (id 0) the
// placement ended, recorded or not.
struct PlacementChange {
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    std::uint64_t id = 0;
    std::string client_order_id;
    std::uint64_t record = 0;
};

class PlacedTriggers {
public:
    static constexpr std::size_t kKept = 4096;
    // Placements of unknown outcome remembered, the oldest forgotten first.
    static constexpr std::size_t kLostKept = 64;
    // As long as a trader asks about an order of unknown outcome.
    static constexpr std::chrono::minutes kLostFor{10};
    using Watcher = std::function<void(const PlacementChange&)>;
    using Clock = std::chrono::steady_clock;

    // What a placement leaves to be claimed by should its reply be lost:
    // what it sent, and the trigger order it would record, under its client
    // order id (not empty), Gate.io's id to come.
    struct Unanswered {
        SentTrigger sent;
        PlacedTrigger placed;
    };

    // A trigger order's placement on a contract, under way from its making
    // (before the request goes) until it is destroyed: after the reply was
    // recorded, or the placement failed. Destroyed with neither `placed` nor
    // `refused`, its outcome is unknown: what it left is remembered.
    class Placement {
    public:
        Placement(Placement&& other) noexcept
            : memory_(std::exchange(other.memory_, nullptr)), symbol_(std::move(other.symbol_)),
              unanswered_(std::move(other.unanswered_)), settled_(other.settled_) {}
        Placement& operator=(Placement&&) = delete;
        ~Placement();

        // The reply named the trigger order, placed under
        // `trigger.client_order_id` (not empty).
        void placed(const PlacedTrigger& trigger);
        // Gate.io answered that it made no trigger order of it.
        void refused() { settled_ = true; }

    private:
        friend class PlacedTriggers;
        Placement(PlacedTriggers& memory, vx_core::domain::exchanges::entities::CurrencyPair symbol,
                  std::optional<Unanswered> unanswered)
            : memory_(&memory), symbol_(std::move(symbol)), unanswered_(std::move(unanswered)) {}

        PlacedTriggers* memory_; // none once moved from
        vx_core::domain::exchanges::entities::CurrencyPair symbol_;
        std::optional<Unanswered> unanswered_;
        bool settled_ = false;
    };

    // Whose a trigger order is, as far as the memory knows at one moment:
    // the client order id it was recorded under, else whether a placement on
    // its contract is under way (whose reply, or claim, may still record it).
    struct Owner {
        std::optional<std::string> client_order_id;
        bool placing = false;
    };

    explicit PlacedTriggers(std::function<Clock::time_point()> now = &Clock::now) : now_(std::move(now)) {}

    // A placement on the contract of `symbol` (its unified pair) begins;
    // `unanswered` is kept should its outcome be unknown (its send time set
    // now).
    [[nodiscard]] Placement begin(vx_core::domain::exchanges::entities::CurrencyPair symbol,
                                  std::optional<Unanswered> unanswered = std::nullopt);
    std::optional<PlacedTrigger> by_client(const std::string& client_order_id);
    // The client order id of a trigger order, by Gate.io's id.
    std::optional<std::string> client_of(std::uint64_t id);
    Owner owner_of(std::uint64_t id, const vx_core::domain::exchanges::entities::CurrencyPair& symbol);
    // Whether a placement on the contract is under way, or of unknown
    // outcome and still remembered.
    bool placing(const vx_core::domain::exchanges::entities::CurrencyPair& symbol);
    // The same, or a reply recorded past the `heard`th record (whose news
    // a stream has yet to hear).
    bool unsettled(const vx_core::domain::exchanges::entities::CurrencyPair& symbol, std::uint64_t heard);
    // How many replies (and claims) were recorded so far.
    std::uint64_t records();
    void forget(const std::string& client_order_id);

    // What the placement of unknown outcome under `client_order_id` sent,
    // while it is remembered.
    std::optional<SentTrigger> lost(const std::string& client_order_id);
    // Trigger order `id`, found at Gate.io, is the one that placement made:
    // recorded as its reply would have, and the streams told. None when no
    // such placement is remembered, or the id is already another's.
    std::optional<PlacedTrigger> claim(const std::string& client_order_id, std::uint64_t id);
    // When the first placement of unknown outcome remembered is forgotten.
    std::optional<Clock::time_point> next_forgotten();

    // `watcher` is told of every placement change from now on, on the thread
    // that made it and outside the memory's lock, for as long as the handle
    // lives.
    [[nodiscard]] std::shared_ptr<const Watcher> watch(Watcher watcher);

private:
    struct Lost {
        vx_core::domain::exchanges::entities::CurrencyPair symbol;
        Unanswered unanswered;
        Clock::time_point until;
    };

    // The change to tell, none when nothing is numbered.
    std::optional<PlacementChange> record_locked(const PlacedTrigger& trigger,
                                                 const vx_core::domain::exchanges::entities::CurrencyPair& symbol);
    void ended(Placement& placement);
    void tell(const PlacementChange& change);
    bool placing_locked(const vx_core::domain::exchanges::entities::CurrencyPair& symbol);
    // Placements of unknown outcome past their time are forgotten.
    void forget_lost_locked();

    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    kit::RecentMap<std::string, PlacedTrigger, kKept> by_client_;
    kit::RecentMap<std::uint64_t, std::string, kKept> client_by_id_;
    // Placements under way, per contract (few at a time).
    std::vector<std::pair<vx_core::domain::exchanges::entities::CurrencyPair, std::size_t>> placing_;
    kit::RecentMap<std::string, Lost, kLostKept> lost_; // by client order id
    std::vector<std::weak_ptr<const Watcher>> watchers_;
    std::uint64_t records_ = 0;
};

// The memory of the futures of a settlement.
PlacedTriggers& placed_triggers(gateio::models::Settlement settlement);

// An order's or trigger order's id as Gate.io numbers it, from its text;
// none when the text is no such number.
std::optional<std::uint64_t> numeric_id(std::string_view text);

} // namespace vx_exchanges::gateio
