#include "zoomex/linear/rest/client.hpp"

#include <utility>

#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

namespace {

using vx_core::utils::Error;
using zoomex::rest::HTTPMethod;
using OrderKind = ent::order::OrderType::Kind;

// One-way mode uses index 0; in hedge mode a reduce-only order closes the
// other side's position.
std::int64_t position_idx(const ent::order::OrderRequest& request) {
    if (!request.hedge_mode)
        return 0;
    const bool buy_side = (request.side == ent::order::OrderSide::Buy) != request.reduce_only;
    return buy_side ? 1 : 2;
}

// The venue's long words; UNKNOWN sends none. Zoomex requires the field, and
// an IOC order sent without it would not be immediate.
std::optional<std::string_view> time_in_force(const ent::order::OrderRequest& request) {
    if (request.post_only && request.order_type.kind() == OrderKind::Limit)
        return "PostOnly";
    if (request.order_type.kind() == OrderKind::Market)
        return "ImmediateOrCancel";
    switch (request.time_in_force) {
    case ent::order::TimeInForce::GTC: return "GoodTillCancel";
    case ent::order::TimeInForce::IOC: return "ImmediateOrCancel";
    case ent::order::TimeInForce::FOK: return "FillOrKill";
    case ent::order::TimeInForce::PostOnly: return "PostOnly";
    default: return std::nullopt;
    }
}

} // namespace

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    auto core = zoomex::rest::RestCore::make(
        API::LinearContract, ent::Exchange::ZoomexLinear, kLogTarget,
        zoomex::rest::Credentials{config.environment, std::move(config.api_key), std::move(config.api_secret),
                                  config.recv_window, std::move(config.client_name)},
        limits);
    if (!core)
        co_return std::unexpected(std::move(core.error()));
    auto key = get_cache_key(API::LinearContract, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    // The cache holds the envelope's result alone: the bare list.
    auto list = co_await kit::cached_symbol_list<std::vector<models::SymbolInfoResult>>(
        std::move(config.cache), std::move(*key),
        [&]() -> boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> {
            auto reply = co_await core->fetch_symbols<std::vector<models::SymbolInfoResult>>();
            if (!reply)
                co_return std::unexpected(std::move(reply.error()));
            co_return std::move(reply->result);
        });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = models::into_unified(*list);
    auto records =
        kit::index_records(std::move(*list), [](const models::SymbolInfoResult& record) { return record.name; });
    co_return std::make_unique<Client>(std::move(*core), std::move(records), std::move(unified));
}

std::string Client::debug_string() const {
    return core_.debug_string(fmt::format(", symbol_info: {{..{} symbols}}, unified_symbol_info: {{..{} symbols}}",
                                          symbol_info_.size(), unified_symbol_info_.size()));
}

Result<kit::Body> Client::order_body(const ent::order::OrderRequest& request) const {
    const std::string symbol = request.currency_pair.symbol();
    const auto record = symbol_info_.find(symbol);
    if (record == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    const double min = record->second.lot_size_filter.min_trading_quantity;
    const double max = record->second.lot_size_filter.max_trading_quantity;
    if (!(min <= request.quantity && request.quantity <= max))
        return std::unexpected(kit::invalid_quantity(request.quantity, min, max));
    const double quantity = vx_core::utils::precision::round_with_precision(
        vx_core::utils::precision::get_decimal_place(min), request.quantity);

    // The JSON types of Zoomex's parameter table: qty, price, take_profit and
    // stop_loss numbers, position_idx an integer, the two flags booleans.
    kit::Body body;
    body["symbol"] = boost::json::string(symbol);
    body["qty"] = zoomex::rest::json_number(quantity);
    body["reduce_only"] = request.reduce_only;
    body["position_idx"] = position_idx(request);
    if (const auto tif = time_in_force(request))
        body["time_in_force"] = boost::json::string(*tif);
    if (request.order_type.kind() == OrderKind::Limit)
        body["price"] = zoomex::rest::json_number(request.price);
    body["side"] = boost::json::string(ent::order::to_string(request.side));
    body["order_type"] = boost::json::string(ent::order::to_string(request.order_type));
    if (request.client_order_id)
        body["order_link_id"] = boost::json::string(request.client_order_id->value);
    if (request.extra_params) {
        for (const char* key : {"take_profit", "stop_loss"}) {
            if (const auto it = request.extra_params->find(key); it != request.extra_params->end()) {
                auto number = zoomex::rest::json_number(key, it->second);
                if (!number)
                    return std::unexpected(std::move(number.error()));
                body[key] = std::move(*number);
            }
        }
        for (const char* key : {"tp_trigger_by", "sl_trigger_by"}) {
            if (const auto it = request.extra_params->find(key); it != request.extra_params->end())
                body[key] = boost::json::string(it->second);
        }
    }
    body["close_on_trigger"] = false;
    return body;
}

// POST private/v1/order/create/usdt: the parameters and the signature over
// all of them in one JSON body.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto reply = co_await core_.post_signed<models::Response<models::CreateOrderResult>>(
        "/private/v1/order/create/usdt", std::move(*body),
        core_.labels("place_order", kit::place_order_description(request)));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto order = core_.unified_order(reply->result);
    order.is_reduce_only = reply->result.reduce_only;
    order.orig = std::move(reply->result);
    co_return order;
}

boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol);
}

} // namespace vx_exchanges::zoomex::linear::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::linear::rest::client::Client>;
template class vx_exchanges::zoomex::rest::ClientBase<vx_exchanges::zoomex::linear::rest::client::Client, vx_exchanges::zoomex::linear::rest::models::GetOrderResultData>;
