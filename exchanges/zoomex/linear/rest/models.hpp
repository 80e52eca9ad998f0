#pragma once

// Zoomex's USDT-contract records (Zoomex OpenAPI v1): the symbol filters,
// whose prices are read from numbers or texts, the placement answer and the
// open order. The symbol list is kept in the shared symbol-info cache as a
// bare array written by these same tables, so it reads back equal: lenient
// numbers as plain decimal text, strict ones as JSON numbers, the lot-size
// keys under their long names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "zoomex/common/models.hpp"

namespace vx_exchanges::zoomex::linear::rest::models {

using zoomex::models::BalanceMap;
using zoomex::models::CancelOrderResult;
using zoomex::models::GetBalanceResult;
using zoomex::models::LeverageFilter;
using zoomex::models::Response;
namespace order = vx_core::domain::exchanges::entities::order;

struct PriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const PriceFilter&, const PriceFilter&) = default;
};

constexpr auto json_record(vx_core::json::For<PriceFilter>) {
    using F = PriceFilter;
    return vx_core::json::record("PriceFilter", kit::text_number("min_price", &F::min_price),
                                 kit::text_number("max_price", &F::max_price),
                                 kit::text_number("tick_size", &F::tick_size));
}

struct LotSizeFilter {
    double max_trading_quantity = 0.0;
    double min_trading_quantity = 0.0;
    double quantity_step = 0.0;
    double post_only_max_trading_qty = 0.0;
    friend bool operator==(const LotSizeFilter&, const LotSizeFilter&) = default;
};

constexpr auto json_record(vx_core::json::For<LotSizeFilter>) {
    namespace json = vx_core::json;
    using F = LotSizeFilter;
    return json::record("LotSizeFilter", json::field("max_trading_quantity", &F::max_trading_quantity).alias("max_trading_qty"),
                        json::field("min_trading_quantity", &F::min_trading_quantity).alias("min_trading_qty"),
                        json::field("quantity_step", &F::quantity_step).alias("qty_step"),
                        kit::text_number("post_only_max_trading_qty", &F::post_only_max_trading_qty));
}

using SymbolInfoResult = zoomex::models::SymbolInfo<PriceFilter, LotSizeFilter>;

// POST private/v1/order/create/usdt.
struct CreateOrderResult : zoomex::models::OrderHead {
    double last_exec_price = 0.0;
    double cumulative_executed_quantity = 0.0;
    double cumulative_executed_value = 0.0;
    double cumulative_executed_fee = 0.0;
    bool reduce_only = false;
    bool close_on_trigger = false;
    std::string order_link_id;
    std::string created_time;
    std::string updated_time;
    double take_profit = 0.0;
    double stop_loss = 0.0;
    std::optional<order::TriggerByType> tp_trigger_by; // blank without a take-profit
    std::optional<order::TriggerByType> sl_trigger_by;
    std::uint8_t position_idx = 0;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    using C = CreateOrderResult;
    return zoomex::models::order_record(
        "CreateOrderResult", kit::text_number("last_exec_price", &C::last_exec_price),
        kit::text_number("cumulative_executed_quantity", &C::cumulative_executed_quantity).alias("cum_exec_qty"),
        kit::text_number("cumulative_executed_value", &C::cumulative_executed_value).alias("cum_exec_value"),
        kit::text_number("cumulative_executed_fee", &C::cumulative_executed_fee).alias("cum_exec_fee"),
        json::field("reduce_only", &C::reduce_only), json::field("close_on_trigger", &C::close_on_trigger),
        json::field("order_link_id", &C::order_link_id), json::field("created_time", &C::created_time),
        json::field("updated_time", &C::updated_time), kit::text_number("take_profit", &C::take_profit),
        kit::text_number("stop_loss", &C::stop_loss), zoomex::models::blank_trigger("tp_trigger_by", &C::tp_trigger_by),
        zoomex::models::blank_trigger("sl_trigger_by", &C::sl_trigger_by), json::field("position_idx", &C::position_idx));
}

// One order of GET private/v1/order/list/usdt: the executed amounts under
// their short keys and as plain numbers; the trigger kinds may be missing.
struct GetOrderResultData : zoomex::models::OrderHead {
    double last_exec_price = 0.0;
    double cum_exec_qty = 0.0;
    double cum_exec_value = 0.0;
    double cum_exec_fee = 0.0;
    bool reduce_only = false;
    bool close_on_trigger = false;
    std::string order_link_id;
    std::string created_time;
    std::string updated_time;
    double take_profit = 0.0;
    double stop_loss = 0.0;
    std::optional<order::TriggerByType> tp_trigger_by;
    std::optional<order::TriggerByType> sl_trigger_by;
};

constexpr auto json_record(vx_core::json::For<GetOrderResultData>) {
    namespace json = vx_core::json;
    using D = GetOrderResultData;
    return zoomex::models::order_record(
        "GetOrderResultData", json::field("last_exec_price", &D::last_exec_price), json::field("cum_exec_qty", &D::cum_exec_qty),
        json::field("cum_exec_value", &D::cum_exec_value), json::field("cum_exec_fee", &D::cum_exec_fee),
        json::field("reduce_only", &D::reduce_only), json::field("close_on_trigger", &D::close_on_trigger),
        json::field("order_link_id", &D::order_link_id), json::field("created_time", &D::created_time),
        json::field("updated_time", &D::updated_time), kit::text_number("take_profit", &D::take_profit),
        kit::text_number("stop_loss", &D::stop_loss), zoomex::models::blank_trigger("tp_trigger_by", &D::tp_trigger_by),
        zoomex::models::blank_trigger("sl_trigger_by", &D::sl_trigger_by));
}

using GetOrderResult = zoomex::models::GetOrderResult<GetOrderResultData>;

// Symbol name to its unified rules: precision from the tick size and from the
// minimum quantity (not the step); quantities unbounded here. A later record
// with the same name wins. Never fails.
vx_core::domain::exchanges::SymbolInfoMap into_unified(const std::vector<SymbolInfoResult>& list);

} // namespace vx_exchanges::zoomex::linear::rest::models
