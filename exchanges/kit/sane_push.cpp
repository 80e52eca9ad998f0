#include "kit/sane_push.hpp"

#include <cmath>

#include <fmt/format.h>

namespace vx_exchanges::kit {

namespace {

std::string number_text(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return fmt::format("{}", value);
}

// A finite number; with `non_negative`, also not below 0.
std::optional<Senseless> check(std::string_view field, double value, bool non_negative) {
    if (!std::isfinite(value))
        return Senseless{std::string(field), number_text(value) + " is not a finite number"};
    if (non_negative && value < 0.0)
        return Senseless{std::string(field), number_text(value) + " is negative"};
    return std::nullopt;
}

std::optional<Senseless> check(std::string_view field, const std::optional<double>& value, bool non_negative) {
    return value ? check(field, *value, non_negative) : std::nullopt;
}

template <typename... Checks>
std::optional<Senseless> first_of(Checks&&... checks) {
    std::optional<Senseless> found;
    ((found ? void() : void(found = std::forward<Checks>(checks))), ...);
    return found;
}

template <typename Describe>
bool refuse(vx_core::log::RateLimited& warnings, std::string_view stream, const Senseless& why, Describe describe) {
    warnings.log([&] { return fmt::format("[{}]: Refused {}: {} {}", stream, describe(), why.field, why.reason); });
    return false;
}

} // namespace

bool signed_prices(ent::Exchange exchange) noexcept {
    return exchange == ent::Exchange::ParadigmFutureSpreadDashboard;
}

std::optional<Senseless> senseless(const ent::market::UnifiedOrderUpdate& update) {
    if (auto found = first_of(check("price", update.price, !signed_prices(update.exchange)),
                              check("size", update.size, true),
                              check("filled_size", update.filled_size, true),
                              check("remain_size", update.remain_size, true),
                              check("base_fee", update.base_fee, true)))
        return found;
    // A fee taken from the coins bought cannot be more than were bought.
    if (update.base_fee && *update.base_fee > update.filled_size)
        return Senseless{"base_fee", fmt::format("{} exceeds the filled size {}", number_text(*update.base_fee),
                                                 number_text(update.filled_size))};
    // A little room for the venues' own rounding of decimal quantities.
    if (update.size > 0.0 && update.filled_size > update.size * (1.0 + 1e-9))
        return Senseless{"filled_size", fmt::format("{} exceeds the order's size {}", number_text(update.filled_size),
                                                    number_text(update.size))};
    return std::nullopt;
}

std::optional<Senseless> senseless(const ent::position::UnifiedPosition& position) {
    return first_of(check("quantity", position.quantity, false), check("value", position.value, false),
                    check("entry_price", position.entry_price, true),
                    check("cumulative_realized_pnl", position.cumulative_realized_pnl, false),
                    check("unrealized_pnl", position.unrealized_pnl, false),
                    check("liquidation_price", position.liquidation_price, true),
                    check("initial_margin", position.initial_margin, false),
                    check("leverage", position.leverage, false));
}

std::optional<Senseless> senseless(const ent::balance::UnifiedBalance& balance) {
    return first_of(check("wallet_balance", balance.wallet_balance, false),
                    check("available_balance", balance.available_balance, false),
                    check("initial_margin", balance.initial_margin, false),
                    check("margin_balance", balance.margin_balance, false),
                    check("maintenance_margin", balance.maintenance_margin, false));
}

namespace detail {

Senseless senseless_level(std::string_view side, std::size_t index, double price, double size, bool any_price) {
    if (!std::isfinite(price) || !(any_price || price > 0.0))
        return Senseless{fmt::format("{}[{}].price", side, index),
                         number_text(price) + (any_price ? " is not a finite number" : " is not a finite number above 0")};
    return Senseless{fmt::format("{}[{}].size", side, index), number_text(size) + " is not a finite number of at least 0"};
}

} // namespace detail

std::optional<Senseless> senseless(const ent::market::UnifiedOrderBook& book) {
    return senseless_sides(book.bids, book.asks, &ent::market::Level::price, &ent::market::Level::quantity,
                           signed_prices(book.exchange));
}

bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream, const ent::market::UnifiedOrderUpdate& update) {
    const auto why = senseless(update);
    if (!why)
        return true;
    return refuse(warnings, stream, *why, [&] {
        return fmt::format("an update of {} order {} (client id {:?})", ent::to_string(update.exchange),
                           update.exchange_order_id, update.client_order_id);
    });
}

bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const std::vector<ent::position::UnifiedPosition>& positions) {
    for (const auto& position : positions) {
        if (const auto why = senseless(position))
            return refuse(warnings, stream, *why, [&] {
                return fmt::format("a position push of {} ({} position)", ent::to_string(position.exchange),
                                   position.symbol.symbol());
            });
    }
    return true;
}

bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const std::vector<ent::balance::UnifiedBalance>& balances) {
    for (const auto& balance : balances) {
        if (const auto why = senseless(balance))
            return refuse(warnings, stream, *why, [&] {
                return fmt::format("a wallet push of {} ({} balance)", ent::to_string(balance.exchange), balance.coin);
            });
    }
    return true;
}

bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream, const ent::market::UnifiedOrderBook& book) {
    const auto why = senseless(book);
    if (!why)
        return true;
    return refuse(warnings, stream, *why, [&] {
        return fmt::format("an order book message of {} {}", ent::to_string(book.exchange), book.symbol.symbol());
    });
}

} // namespace vx_exchanges::kit
