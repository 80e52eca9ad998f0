#pragma once

// Zoomex's coin-settled contract records (Zoomex OpenAPI v1): the symbol
// filters, whose prices and post-only limit stay the venue's text, the
// placement answer and the open order, whose executed amounts are read
// leniently under their long keys or the short ones.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"
#include "vx_core/json/json.hpp"
#include "zoomex/common/models.hpp"

namespace vx_exchanges::zoomex::inverse::rest::models {

using zoomex::models::BalanceMap;
using zoomex::models::CancelOrderResult;
using zoomex::models::GetBalanceResult;
using zoomex::models::LeverageFilter;
using zoomex::models::Response;
namespace order = vx_core::domain::exchanges::entities::order;

struct PriceFilter {
    std::string min_price;
    std::string max_price;
    std::string tick_size;
    friend bool operator==(const PriceFilter&, const PriceFilter&) = default;
};

constexpr auto json_record(vx_core::json::For<PriceFilter>) {
    namespace json = vx_core::json;
    using F = PriceFilter;
    return json::record("PriceFilter", json::field("min_price", &F::min_price),
                        json::field("max_price", &F::max_price), json::field("tick_size", &F::tick_size));
}

struct LotSizeFilter {
    double max_trading_quantity = 0.0;
    double min_trading_quantity = 0.0;
    double quantity_step = 0.0;
    std::string post_only_max_trading_qty;
    friend bool operator==(const LotSizeFilter&, const LotSizeFilter&) = default;
};

constexpr auto json_record(vx_core::json::For<LotSizeFilter>) {
    namespace json = vx_core::json;
    using F = LotSizeFilter;
    return json::record(
        "LotSizeFilter", json::field("max_trading_quantity", &F::max_trading_quantity).alias("max_trading_qty"),
        json::field("min_trading_quantity", &F::min_trading_quantity).alias("min_trading_qty"),
        json::field("quantity_step", &F::quantity_step).alias("qty_step"),
        json::field("post_only_max_trading_qty", &F::post_only_max_trading_qty));
}

using SymbolInfoResult = zoomex::models::SymbolInfo<PriceFilter, LotSizeFilter>;

// POST private/v1/order/create/inverse.
// Zoomex leaves "take_profit", "stop_loss" and the trigger kinds blank on an
// order without them, and gives "last_exec_time" in seconds with a fraction
// once the order has traded: blanks read as absent.
struct CreateOrderResult : zoomex::models::OrderHead {
    double last_exec_time = 0.0; // seconds
    double last_exec_price = 0.0;
    double leaves_quantity = 0.0;
    double cumulative_executed_quantity = 0.0;
    double cumulative_executed_value = 0.0;
    double cumulative_executed_fee = 0.0;
    std::string reject_reason;
    std::string order_link_id;
    std::string created_at;
    std::string updated_at;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::optional<order::TriggerByType> tp_trigger_by;
    std::optional<order::TriggerByType> sl_trigger_by;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    using C = CreateOrderResult;
    return zoomex::models::order_record(
        "CreateOrderResult", kit::text_number("last_exec_time", &C::last_exec_time), kit::text_number("last_exec_price", &C::last_exec_price),
        kit::text_number("leaves_quantity", &C::leaves_quantity).alias("leaves_qty"),
        kit::text_number("cumulative_executed_quantity", &C::cumulative_executed_quantity).alias("cum_exec_qty"),
        kit::text_number("cumulative_executed_value", &C::cumulative_executed_value).alias("cum_exec_value"),
        kit::text_number("cumulative_executed_fee", &C::cumulative_executed_fee).alias("cum_exec_fee"),
        json::field("reject_reason", &C::reject_reason), json::field("order_link_id", &C::order_link_id),
        json::field("created_at", &C::created_at), json::field("updated_at", &C::updated_at),
        zoomex::models::blank_number("take_profit", &C::take_profit), zoomex::models::blank_number("stop_loss", &C::stop_loss),
        zoomex::models::blank_trigger("tp_trigger_by", &C::tp_trigger_by), zoomex::models::blank_trigger("sl_trigger_by", &C::sl_trigger_by));
}

// One order of GET private/v1/order/list/inverse.
struct GetOrderResultData : zoomex::models::OrderHead {
    double leaves_quantity = 0.0;
    std::string leaves_value;
    double cumulative_executed_quantity = 0.0;
    double cumulative_executed_value = 0.0;
    double cumulative_executed_fee = 0.0;
    std::string reject_reason;
    std::string order_link_id;
    std::string created_at;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::optional<order::TriggerByType> tp_trigger_by;
    std::optional<order::TriggerByType> sl_trigger_by;
};

constexpr auto json_record(vx_core::json::For<GetOrderResultData>) {
    namespace json = vx_core::json;
    using D = GetOrderResultData;
    return zoomex::models::order_record(
        "GetOrderResultData", kit::text_number("leaves_quantity", &D::leaves_quantity).alias("leaves_qty"),
        json::field("leaves_value", &D::leaves_value),
        kit::text_number("cumulative_executed_quantity", &D::cumulative_executed_quantity).alias("cum_exec_qty"),
        kit::text_number("cumulative_executed_value", &D::cumulative_executed_value).alias("cum_exec_value"),
        kit::text_number("cumulative_executed_fee", &D::cumulative_executed_fee).alias("cum_exec_fee"),
        json::field("reject_reason", &D::reject_reason), json::field("order_link_id", &D::order_link_id),
        json::field("created_at", &D::created_at), zoomex::models::blank_number("take_profit", &D::take_profit),
        zoomex::models::blank_number("stop_loss", &D::stop_loss), zoomex::models::blank_trigger("tp_trigger_by", &D::tp_trigger_by),
        zoomex::models::blank_trigger("sl_trigger_by", &D::sl_trigger_by));
}

using GetOrderResult = zoomex::models::GetOrderResult<GetOrderResultData>;

} // namespace vx_exchanges::zoomex::inverse::rest::models
