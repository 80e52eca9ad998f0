#pragma once

// The unified form of an order on a Gate.io contract market (futures of
// either settlement, options), whose records all carry the contract, a
// size signed by the side in contracts, the price, the time in force and
// the client's text.

#include <cmath>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "gateio/common/order_words.hpp"
#include "kit/contracts.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::models {

// "Cannot find symbol info for BTC_USDT in exchange gate_io_linear"
inline vx_core::utils::Error missing_symbol(std::string_view contract,
                                            vx_core::domain::exchanges::entities::Exchange exchange) {
    return vx_core::utils::Error(fmt::format("Cannot find symbol info for {} in exchange {}", contract,
                                             vx_core::domain::exchanges::entities::to_string(exchange)));
}

// Found under its contract in the market's unified map; the quantity is
// |size| contracts of the contract's multiplier (one dollar each on an
// inverse contract, whose multiplier Gate.io gives as 0); a size of 0 has no
// side and is refused; the type is Limit for an order that rests (see
// rests), else Market.
template <typename T>
std::expected<vx_core::domain::exchanges::entities::order::UnifiedOrder<T>, vx_core::utils::Error> contract_order(
    T order, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols, bool reduce_only) {
    namespace ent = vx_core::domain::exchanges::entities;
    const auto found = symbols.find(order.contract);
    if (found == symbols.end())
        return std::unexpected(missing_symbol(order.contract, exchange));
    if (order.size == 0)
        return std::unexpected(vx_core::utils::Error(
            fmt::format("Order {} of {} has size 0 and so no side", order.id, order.contract)));
    const double multiplier = found->second.quanto_multiplier.value_or(0.0);
    const kit::ContractSize contract{multiplier > 0 ? multiplier : 1.0, 1.0};
    ent::order::UnifiedOrder<T> unified;
    unified.exchange_order_id.value = std::to_string(order.id);
    unified.client_order_id.value = client_order_id_of(order.text);
    unified.symbol = order.contract;
    unified.side = order.size > 0 ? ent::order::OrderSide::Buy : ent::order::OrderSide::Sell;
    unified.price = order.price;
    unified.quantity = contract.quantity(std::abs(static_cast<double>(order.size)));
    unified.time_in_force = order.tif;
    unified.order_type = rests(order.tif, order.price) ? ent::order::OrderType::limit() : ent::order::OrderType::market();
    unified.is_reduce_only = reduce_only;
    unified.exchange = exchange;
    unified.orig = std::move(order);
    return unified;
}

} // namespace vx_exchanges::gateio::models
