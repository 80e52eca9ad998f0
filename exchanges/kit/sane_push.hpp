#pragma once

// The numbers a venue's push must carry to be taken at all. A private push
// (order, position, wallet) or an order-book message whose numbers make no
// sense would put a wrong state into the engine's books with no error: a
// NaN average price books an entry at 0, a filled quantity beyond the
// order's books a position the account never held, an infinite level price
// becomes the best bid. Such a push is refused whole, with a rate-limited
// WARNING naming the record and the field, and changes nothing.
//
// The rules:
//   order update  price, size, filled and remaining size finite and not
//                 negative; filled not beyond the size (where a size is given);
//                 a base-coin fee finite, not negative, not beyond the filled size
//   position      every number finite; entry and liquidation price not
//                 negative (the quantity keeps its sign: some venues sign it)
//   balance       every number finite (a margin account may be in debt)
//   book level    price finite and above 0, size finite and not negative
// A spread's price is the difference of its legs' prices, so on a spread
// market an order's or a level's price may be 0 or negative (still finite).

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/log/rate_limited.hpp"

namespace vx_exchanges::kit {

namespace ent = vx_core::domain::exchanges::entities;

// What makes a record senseless: the field and why.
struct Senseless {
    std::string field;
    std::string reason; // "NaN is not a finite number", "-1 is negative", ...
};

// Whether the market's prices may be 0 or below (a spread's are).
bool signed_prices(ent::Exchange exchange) noexcept;

std::optional<Senseless> senseless(const ent::market::UnifiedOrderUpdate& update);
std::optional<Senseless> senseless(const ent::position::UnifiedPosition& position);
std::optional<Senseless> senseless(const ent::balance::UnifiedBalance& balance);
std::optional<Senseless> senseless(const ent::market::UnifiedOrderBook& book);

// Whether one book level makes sense; cheap enough for every level read.
// With `any_price` (a spread's book) the price need only be finite.
inline bool sane_level(double price, double size, bool any_price = false) noexcept {
    // A NaN fails every comparison, so it never passes.
    constexpr double kMax = 1.7976931348623157e308;
    const bool sane_price = any_price ? price >= -kMax && price <= kMax : price > 0.0 && price <= kMax;
    return sane_price && size >= 0.0 && size <= kMax;
}

namespace detail {
// Why the level at `index` of `side` makes no sense (it does not pass sane_level).
Senseless senseless_level(std::string_view side, std::size_t index, double price, double size, bool any_price);
} // namespace detail

// The first level of a book side that makes no sense, named "<side>[i].price"
// or "<side>[i].size"; `price` and `size` read a venue's level (members or
// callables). A venue's record can be judged before it is passed on, so that
// a book task never moves its sequence past an update it then loses.
template <typename Levels, typename Price, typename Size>
std::optional<Senseless> senseless_levels(std::string_view side, const Levels& levels, Price price, Size size,
                                          bool any_price = false) {
    std::size_t index = 0;
    for (const auto& level : levels) {
        const auto p = static_cast<double>(std::invoke(price, level));
        const auto s = static_cast<double>(std::invoke(size, level));
        if (!sane_level(p, s, any_price)) [[unlikely]]
            return detail::senseless_level(side, index, p, s, any_price);
        ++index;
    }
    return std::nullopt;
}

// The same for both sides of a record, bids first.
template <typename Bids, typename Asks, typename Price, typename Size>
std::optional<Senseless> senseless_sides(const Bids& bids, const Asks& asks, Price price, Size size,
                                         bool any_price = false) {
    if (auto found = senseless_levels("bids", bids, price, size, any_price))
        return found;
    return senseless_levels("asks", asks, price, size, any_price);
}

// The log target of the refusals.
inline constexpr std::string_view kPushTarget = "vx_exchanges::kit::pushes";

// Whether a push is taken: true when it makes sense; otherwise false after a
// WARNING through `warnings` (each stream keeps its own limiter, of level
// Warn under kPushTarget) naming the stream, the record and the field. A
// list is taken or refused whole.
bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const ent::market::UnifiedOrderUpdate& update);
bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const std::vector<ent::position::UnifiedPosition>& positions);
bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const std::vector<ent::balance::UnifiedBalance>& balances);
bool take_push(vx_core::log::RateLimited& warnings, std::string_view stream,
               const ent::market::UnifiedOrderBook& book);

// The record kinds take_push checks.
template <typename T>
concept CheckedPush = requires(vx_core::log::RateLimited& warnings, std::string_view text, const T& record) {
    { take_push(warnings, text, record) } -> std::same_as<bool>;
};

} // namespace vx_exchanges::kit
