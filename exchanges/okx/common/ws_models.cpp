#include "okx/common/ws_models.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "kit/update_time.hpp"
#include "okx/common/ws/public_models.hpp"
#include "vx_core/domain/exchanges/initial_margin.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::okx::ws_models {

namespace {

using vx_core::utils::Error;
namespace precision = vx_core::utils::precision;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::expected<const ent::market::UnifiedSymbolInfo*, Error> symbol_info(
    const std::string& instrument_id, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto it = symbols.find(instrument_id);
    if (it == symbols.end())
        return std::unexpected(Error(fmt::format("Cannot find symbol info for {} in exchange {}", instrument_id,
                                                 ent::to_string(exchange))));
    return &it->second;
}

// A millisecond stamp as a date, or an error naming the field.
std::expected<vx_core::utils::time::UtcDateTime, Error> date_of(std::uint64_t millis, std::string_view field) {
    std::optional<vx_core::utils::time::UtcDateTime> date;
    if (millis <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        date = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!date)
        return std::unexpected(Error(fmt::format("{} is no date: {}", field, millis)));
    return *date;
}

ent::order::TimeInForce time_in_force_of(const std::string& order_type) {
    const std::string kind = lower(order_type);
    return kind == "fok"         ? ent::order::TimeInForce::FOK
           : kind == "ioc"       ? ent::order::TimeInForce::IOC
           : kind == "post_only" ? ent::order::TimeInForce::PostOnly
                                 : ent::order::TimeInForce::GTC;
}

// The position side, or an error for a side OKX does not name on an open
// position.
std::expected<ent::position::PositionSide, Error> side_of(const Position& position) {
    using ent::position::PositionSide;
    if (position.pos_side == "long")
        return PositionSide::HedgeLong;
    if (position.pos_side == "short")
        return PositionSide::HedgeShort;
    if (position.pos_side == "net")
        return position.pos_qty < 0 ? PositionSide::OneWayShort : PositionSide::OneWayLong;
    if (position.pos_qty != 0.0)
        return std::unexpected(Error(fmt::format("invalid position side: {}", position.pos_side)));
    return PositionSide::Closed;
}

std::expected<ent::position::PositionMargin, Error> margin_of(const Position& position) {
    if (position.mgn_mode == "isolated")
        return ent::position::PositionMargin::Isolated;
    if (position.mgn_mode == "cross")
        return ent::position::PositionMargin::Cross;
    return std::unexpected(Error(fmt::format("invalid trade mode: {}", position.mgn_mode)));
}

// What every market's update takes alike from the push: ids, times, type,
// price, state and flags. Sizes and the symbol are the market's.
std::expected<ent::market::UnifiedOrderUpdate, Error> update_of(const Order& order, ent::Exchange exchange) {
    auto created = date_of(order.created_time, "cTime");
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = date_of(order.updated_time, "uTime");
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    ent::market::UnifiedOrderUpdate update;
    update.order_type = order.order_type == "market" ? ent::order::OrderType::market() : ent::order::OrderType::limit();
    update.side = order.side;
    update.time_in_force = time_in_force_of(order.order_type);
    update.exchange_order_id = order.order_id;
    update.order_time = *created;
    update.updated_time = *updated;
    update.price = order.price ? *order.price : order.fill_price ? *order.fill_price : order.average_price;
    // An order an algo order placed when it triggered carries the algo
    // order's client id only: it is that order's continuation.
    update.client_order_id = order.client_order_id.empty() ? order.algo_client_order_id : order.client_order_id;
    update.status = order.state;
    update.exchange = exchange;
    update.is_reduce_only = order.reduce_only;
    const std::string side = lower(order.position_side);
    update.is_hedge_mode = side == "long" || side == "short";
    return update;
}

// The instrument, side and margin mode of a position, and what every
// market takes alike from it. Quantity, symbol, liquidation price,
// leverage and initial margin are the market's.
struct PositionBase {
    const ent::market::UnifiedSymbolInfo* info = nullptr;
    ent::position::UnifiedPosition position;
};

std::expected<PositionBase, Error> position_of(const Position& position, ent::Exchange exchange,
                                               const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = symbol_info(position.inst_id, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto side = side_of(position);
    if (!side)
        return std::unexpected(std::move(side.error()));
    auto margin = margin_of(position);
    if (!margin)
        return std::unexpected(std::move(margin.error()));
    PositionBase out{*info, {}};
    out.position.value = position.notional_usd;
    out.position.entry_price = position.avg_price;
    out.position.unrealized_pnl = position.upl;
    out.position.liquidation_price = position.liq_price.value_or(0.0);
    out.position.position_side = *side;
    out.position.margin = *margin;
    out.position.leverage = position.lever.value_or(1.0);
    out.position.exchange = exchange;
    out.position.updated_time = kit::update_time_of_millis(position.u_time);
    return out;
}

} // namespace

std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = symbol_info(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto update = update_of(order, exchange);
    if (!update)
        return update;
    const auto decimals = (*info)->quantity_precision;
    const auto cut = [decimals](double value) { return precision::round_with_precision(decimals, value); };
    const double price = update->price;
    const bool market_order = order.order_type == "market";
    const double q = order.quantity;
    const double f = order.accumulated_fill_quantity;
    switch (exchange) {
    case ent::Exchange::OkxLinear:
    case ent::Exchange::OkxOption:
    case ent::Exchange::OkxInverse: {
        // Contracts, in the unit orders are placed in: the base coin on a
        // linear swap, the quote coin on an inverse one.
        const kit::ContractSize size = kit::contract_size_of(**info);
        update->size = size.quantity(q);
        update->filled_size = size.quantity(f);
        update->remain_size = size.quantity(kit::decimal_difference(q, f));
        break;
    }
    default:
        // A market buy is sized in the quote coin where OKX says so
        // ("tgtCcy" quote_ccy, its default for a buy), and a margin market
        // buy unless it says base_ccy (a triggered stop's is in the base
        // coin); its fills are in the base coin.
        const bool quote_sized = order.target_currency == "quote_ccy" ||
                                 (exchange == ent::Exchange::OkxSpotMargin && order.target_currency != "base_ccy");
        if (order.side == ent::order::OrderSide::Buy && market_order && price != 0.0 && quote_sized) {
            update->size = cut(q / price);
            update->filled_size = f;
            update->remain_size = cut(q / price - f);
        } else {
            update->size = q;
            update->filled_size = f;
            update->remain_size = cut(q - f);
        }
        // OKX takes a spot or margin order's fee from the coin it receives:
        // a buy's from the base coin ("feeCcy"), told negative in "fee" (the
        // order's so far); a positive one is a rebate, which takes nothing.
        if (order.side == ent::order::OrderSide::Buy && order.fee_currency == (*info)->symbol.base && order.fee < 0.0)
            update->base_fee = -order.fee;
    }
    update->symbol = (*info)->symbol;
    return update;
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto base = position_of(position, exchange, symbols);
    if (!base)
        return std::unexpected(std::move(base.error()));
    ent::position::UnifiedPosition out = std::move(base->position);
    out.symbol = base->info->symbol;
    // "pos" counts contracts: of the base coin on a linear swap, of the
    // quote coin (the unit its orders are placed in) on an inverse one.
    out.quantity = kit::contract_size_of(*base->info).quantity(position.pos_qty);
    out.initial_margin = position.imr.value_or(0.0);
    // "notionalUsd" is in USD; an inverse swap's position is worth its USD
    // in the settlement coin, at the average open price as OKX counts an
    // isolated position's margin (and as a COIN-M or Bybit inverse
    // position's value is): 1 contract of 10 USD at 2566.31 is 0.0038966 ETH.
    // The mark price stands in while OKX leaves "avgPx" blank.
    if (exchange == ent::Exchange::OkxInverse) {
        const double price = position.avg_price > 0.0 ? position.avg_price : position.mark_price;
        out.value = out.quantity == 0.0 || !(price > 0.0) ? 0.0 : std::abs(out.quantity) / price;
    }
    return out;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> option_into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = symbol_info(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto update = update_of(order, exchange);
    if (!update)
        return update;
    const kit::ContractSize size = kit::contract_size_of(**info);
    update->symbol = okx::ws::models::option_pair(**info);
    update->size = size.quantity(order.quantity);
    update->filled_size = size.quantity(order.accumulated_fill_quantity);
    update->remain_size = size.quantity(kit::decimal_difference(order.quantity, order.accumulated_fill_quantity));
    return update;
}

std::expected<ent::position::UnifiedPosition, Error> option_into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto base = position_of(position, exchange, symbols);
    if (!base)
        return std::unexpected(std::move(base.error()));
    ent::position::UnifiedPosition out = std::move(base->position);
    // The closable contracts; a blank "availPos" leaves the whole position.
    const double contracts = std::abs(position.avail_pos.value_or(position.pos_qty));
    out.symbol = okx::ws::models::option_pair(*base->info);
    out.quantity = kit::contract_size_of(*base->info).quantity(contracts);
    out.initial_margin =
        position.imr ? *position.imr
                     : vx_core::domain::exchanges::calculate_initial_margin(out.quantity, out.entry_price, out.leverage);
    return out;
}

} // namespace vx_exchanges::okx::ws_models
