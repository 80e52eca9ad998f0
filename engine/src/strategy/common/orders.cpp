#include "zorvane/strategy/common/orders.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace zorvane::strategy::common {

namespace {

namespace entities = vx_core::domain::exchanges::entities;
using entities::order::ExtraParams;
using entities::order::OrderRequest;
using entities::order::OrderType;
using entities::order::TimeInForce;
using vx_core::utils::display_float;

OrderRequest request_for(const StatefulStrategy& strategy, const OrderParams& params, OrderType type, double price) {
    OrderRequest request;
    request.currency_pair = strategy.symbol();
    request.side = params.side;
    request.order_type = type;
    request.time_in_force = TimeInForce::GTC;
    request.quantity = params.quantity;
    request.price = price;
    request.reduce_only = params.reduce;
    request.post_only = false;
    request.hedge_mode = params.hedge;
    ExtraParams extra{{"id", params.id}};
    if (params.market_price)
        extra.emplace("market_price", display_float(*params.market_price));
    request.extra_params = std::move(extra);
    return request;
}

double last_price(const StatefulStrategy& strategy) { return strategy.trader().state().market.last_price; }

Result<double> newest(const trader::Series& series, const char* empty_message) {
    if (series.empty())
        return fail(empty_message);
    return series.back().value;
}

} // namespace

Result<void> check_price(std::string_view field, double price) {
    if (std::isfinite(price) && price > 0.0)
        return {};
    return fail(fmt::format("Invalid `{}` {}: a price must be a finite number greater than 0", field,
                            display_float(price)));
}

Result<void> check_quantity(const StatefulStrategy& strategy, double quantity) {
    if (!std::isfinite(quantity) || !(quantity > 0.0))
        return fail(fmt::format("Invalid `quantity` {}: an order quantity must be a finite number greater than 0",
                                display_float(quantity)));
    const auto& info = strategy.trader().state().symbol_info;
    const double rounded = vx_core::utils::precision::round_with_precision(info.quantity_precision, quantity);
    if (!(rounded > 0.0))
        return fail(fmt::format("Invalid `quantity` {}: it rounds to 0 at the symbol's {} decimal places",
                                display_float(quantity), info.quantity_precision));
    if (rounded < info.min_qty)
        return fail(fmt::format("Invalid `quantity` {}: below the symbol's minimum order quantity {}",
                                display_float(quantity), display_float(info.min_qty)));
    return {};
}

Result<void> check_order_values(const StatefulStrategy& strategy, const OrderParams& params) {
    if (auto checked = check_quantity(strategy, params.quantity); !checked)
        return checked;
    if (params.limit)
        if (auto checked = check_price("limit", *params.limit); !checked)
            return checked;
    if (params.stop)
        if (auto checked = check_price("stop.trigger_price", params.stop->trigger_price); !checked)
            return checked;
    if (params.market_price)
        if (auto checked = check_price("market_price", *params.market_price); !checked)
            return checked;
    return {};
}

Task<Result<OrderResponse>> order(StatefulStrategy& strategy, OrderParams params) {
    VX_INFO(kLogTarget, "Doing strategy.order with params {}", debug_string(params));
    if (params.stop)
        co_return co_await strategy.stop_order(std::move(params));
    if (params.limit)
        co_return co_await strategy.limit_order(std::move(params));
    co_return co_await strategy.market_order(std::move(params));
}

Task<Result<OrderResponse>> market_order(StatefulStrategy& strategy, OrderParams params) {
    if (params.limit)
        co_return fail("Limit price must be None for market orders");
    if (params.stop)
        co_return fail("Stop price must be None for market orders");
    if (auto checked = check_order_values(strategy, params); !checked)
        co_return std::unexpected(std::move(checked.error()));
    OrderRequest request = request_for(strategy, params, OrderType::market(), last_price(strategy));
    co_return co_await strategy.trader_mut().place_order(std::move(request));
}

Task<Result<OrderResponse>> limit_order(StatefulStrategy& strategy, OrderParams params) {
    if (!params.limit)
        co_return fail("Limit price must be specified for limit orders");
    if (params.stop)
        co_return fail("Stop price must be None for limit orders");
    if (auto checked = check_order_values(strategy, params); !checked)
        co_return std::unexpected(std::move(checked.error()));
    OrderRequest request = request_for(strategy, params, OrderType::limit(), *params.limit);
    co_return co_await strategy.trader_mut().place_order(std::move(request));
}

Task<Result<OrderResponse>> stop_order(StatefulStrategy& strategy, OrderParams params) {
    if (!params.stop)
        co_return fail("Stop params must be specified for stop orders");
    if (auto checked = check_order_values(strategy, params); !checked)
        co_return std::unexpected(std::move(checked.error()));
    const StopParams stop = *params.stop;
    const OrderType type = params.limit ? OrderType::stop_limit(stop.trigger_direction, stop.trigger_price)
                                        : OrderType::stop_market(stop.trigger_direction, stop.trigger_price);
    OrderRequest request = request_for(strategy, params, type, params.limit.value_or(last_price(strategy)));
    request.extra_params->emplace("stop_price", display_float(stop.trigger_price));
    co_return co_await strategy.trader_mut().place_order(std::move(request));
}

Result<double> get_order_size(const StatefulStrategy& strategy, const OrderSize& size) {
    const trader::TraderState& state = strategy.trader().state();
    if (state.equities.empty())
        return fail("Get order size must be called after `init`");
    const double equity = state.equities.back().value;
    const double price = state.market.last_price;
    // Before the first market update there is no price to size by: an
    // infinite quantity would be no answer either.
    if (size.unit != OrderSize::Unit::Base && price == 0.0)
        return fail("Get order size must be called after `init`");
    // A share of the equity is a position worth that much in the books'
    // coin; a quote amount, on an inverse market, the units it is worth.
    const trader::common::Valuation& valuation = state.valuation;
    double quantity = size.value;
    if (size.unit == OrderSize::Unit::Quote)
        quantity = valuation.quantity_of_quote(size.value, price);
    else if (size.unit == OrderSize::Unit::Percentage)
        quantity = valuation.is_inverse() ? valuation.quantity_worth(equity * size.value, price)
                                          : equity * size.value / price;
    return vx_core::utils::precision::round_with_precision(state.symbol_info.quantity_precision, quantity);
}

Result<double> get_current_equity(const StatefulStrategy& strategy) {
    return newest(strategy.trader().state().equities, "Get current equity must be called after `init`");
}

Result<double> get_current_available_balance(const StatefulStrategy& strategy) {
    return newest(strategy.trader().state().available_balances,
                  "Get current available balance must be called after `init`");
}

Result<double> get_current_wallet_balance(const StatefulStrategy& strategy) {
    return newest(strategy.trader().state().wallet_balances, "Get current wallet balance must be called after `init`");
}

} // namespace zorvane::strategy::common
