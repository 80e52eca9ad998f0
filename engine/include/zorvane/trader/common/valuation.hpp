#pragma once

// What a quantity at a price is worth in the coin the books count in. On a
// linear market (spot, USDT-margined) that is the quote coin: quantity x
// price. On an inverse (coin-margined) market it is the margin coin, the
// base: quantity x unit / price, where one unit of quantity is worth `unit`
// of the quote currency (a COIN-M contract, or one USD). Margins, fees,
// profits and equity all follow from these figures.

#include <optional>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"

namespace zorvane::trader::common {

class Valuation {
public:
    // Quote-coin books: the simulated trader's on every market.
    static Valuation linear() noexcept { return Valuation(0.0); }
    // Margin-coin books, one unit of quantity worth `unit` of the quote currency.
    static Valuation inverse(double unit) noexcept { return Valuation(unit); }

    // The books of a live run on the market `info` describes: the margin
    // coin's on an inverse market; fails naming the symbol when its unit is
    // not known (a COIN-M contract without a contract size).
    static Result<Valuation> of_market(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info);

    bool is_inverse() const noexcept { return unit_ > 0.0; }
    double unit() const noexcept { return unit_; }

    // The worth of `quantity` at `price` (infinite at an inverse market's
    // price of 0, which no margin check passes).
    double notional(double quantity, double price) const noexcept;

    // The fee at `rate` of `quantity` at `price`: rate x price x quantity
    // on a linear market, rate x the notional on an inverse one.
    double fee(double rate, double quantity, double price) const noexcept;

    // The profit of closing `quantity` of a position on `side` opened at
    // `entry` at the price `exit`: quantity x (exit - entry) for a linear
    // long, quantity x unit x (1/entry - 1/exit) for an inverse one; a short
    // the negative.
    double pnl(vx_core::domain::exchanges::entities::order::OrderSide side, double quantity, double entry,
               double exit) const noexcept;

    // The entry price of a position opened in pieces, the one price at which
    // the whole has the profit of its pieces: on a linear market the
    // quantity-weighted mean of their prices, `condensed` as the trades'
    // condensing gave it; on an inverse market the quantity-weighted
    // harmonic mean, as the venues average it (0 for no quantity).
    double entry_price(const std::vector<trade::OpenedTrade>& trades, double condensed) const noexcept;

    // The quantity worth `value` at `price`, and the quantity `quote` of the
    // quote currency is worth (on an inverse market, whatever the price).
    double quantity_worth(double value, double price) const noexcept;
    double quantity_of_quote(double quote, double price) const noexcept;

    friend bool operator==(const Valuation&, const Valuation&) = default;

private:
    explicit Valuation(double unit) noexcept : unit_(unit) {}
    double unit_ = 0.0; // 0: linear
};

} // namespace zorvane::trader::common
