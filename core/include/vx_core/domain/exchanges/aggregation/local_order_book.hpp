#pragma once

// The price-level book of one symbol on one exchange. Prices and quantities
// are kept as integers scaled by the symbol's precisions, so levels that
// differ only below the tick fall together and each side stays in price
// order without sorting. Not synchronised: one writer at a time.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"

namespace vx_core::domain::exchanges::local_order_book {

using entities::market::Level;
using entities::market::LevelAction;

// The largest precision with an exact double scale; beyond it values are
// scaled as if they had this many decimals.
inline constexpr std::uint8_t kMaxPrecision = 15;

// 10^precision (precision capped at kMaxPrecision).
double scale_of(std::uint8_t precision) noexcept;
// value x scale rounded half away from zero; saturates at the int64 bounds,
// and NaN gives 0.
std::int64_t scale_value(double value, double scale) noexcept;

class LocalOrderBook {
public:
    struct StoredLevel {
        std::int64_t price = 0;
        std::int64_t quantity = 0;
        LevelAction action = LevelAction::Update;
    };

    LocalOrderBook(std::uint8_t price_precision, std::uint8_t quantity_precision) noexcept;

    // Applies one level: a zero quantity deletes the level at its price;
    // Add adds to what is there, Remove takes away from it (nothing there:
    // no change), Update replaces it. A level left at or below zero is
    // deleted.
    void update(const Level& level, bool is_ask);
    void reset() noexcept;

    std::optional<Level> best_bid() const;
    std::optional<Level> best_ask() const;
    // Lowest ask minus highest bid, computed on the scaled prices; absent
    // unless both sides hold a level.
    std::optional<double> spread() const;

    // Highest price first / lowest price first, at most `limit` levels.
    std::vector<Level> bids(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    std::vector<Level> asks(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;

    // The same walk without building Levels: f(price, quantity).
    template <typename F>
    void visit_bids(std::size_t limit, F&& f) const {
        for (auto it = bids_.rbegin(); it != bids_.rend() && limit > 0; ++it, --limit)
            f(price_of(it->second), quantity_of(it->second));
    }
    template <typename F>
    void visit_asks(std::size_t limit, F&& f) const {
        for (auto it = asks_.begin(); it != asks_.end() && limit > 0; ++it, --limit)
            f(price_of(it->second), quantity_of(it->second));
    }

    std::size_t bid_count() const noexcept { return bids_.size(); }
    std::size_t ask_count() const noexcept { return asks_.size(); }
    std::uint8_t price_precision() const noexcept { return price_precision_; }
    std::uint8_t quantity_precision() const noexcept { return quantity_precision_; }

private:
    using Side = std::map<std::int64_t, StoredLevel>;

    double price_of(const StoredLevel& level) const noexcept { return static_cast<double>(level.price) / price_scale_; }
    double quantity_of(const StoredLevel& level) const noexcept {
        return static_cast<double>(level.quantity) / quantity_scale_;
    }
    Level to_level(const StoredLevel& level) const noexcept {
        return Level{price_of(level), quantity_of(level), level.action};
    }

    Side bids_;
    Side asks_;
    std::uint8_t price_precision_;
    std::uint8_t quantity_precision_;
    double price_scale_;
    double quantity_scale_;
};

} // namespace vx_core::domain::exchanges::local_order_book
