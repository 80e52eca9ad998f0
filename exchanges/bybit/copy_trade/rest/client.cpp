#include "bybit/copy_trade/rest/client.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "kit/text_params.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"


namespace vx_exchanges::bybit::copy_trade::rest::client {

namespace {

constexpr std::string_view kSymbolListPath = "/contract/v3/public/copytrading/symbol/list";
constexpr std::string_view kOrderPath = "/contract/v3/private/copytrading/order/";

using vx_core::utils::Error;

// The request fields of the copy-trading "Create Order" that Bybit
// documents; the caller's other keys (the engine's own "id",
// "market_price") are not sent.
constexpr std::string_view kCreateOrderFields[] = {"side",     "symbol",      "orderType", "qty",
                                                   "price",    "takeProfit",  "stopLoss",  "tpTriggerBy",
                                                   "slTriggerBy", "orderLinkId"};

bool documented_create_field(std::string_view key) {
    return std::find(std::begin(kCreateOrderFields), std::end(kCreateOrderFields), key) !=
           std::end(kCreateOrderFields);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description,
                            std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), kLogTarget, parse_prefix};
}

std::optional<kit::Query> symbol_query(const std::optional<ent::CurrencyPair>& symbol) {
    if (!symbol)
        return std::nullopt;
    return kit::Query{{"symbol", symbol->symbol()}};
}
constexpr v5::Market kMarket{API::V3, "", ent::Exchange::BybitCopyTrade, kLogTarget, kDefaultRecvWindow};

} // namespace

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> /*symbol*/,
    std::optional<ent::order::ExtraParams> /*extra_params*/) {
    kit::OperationLabels labels{"get_symbol_info", "Get symbol info", kLogTarget, "Unable to parse symbol info: "};
    auto reply = co_await kit::get_reply<models::Response<models::GetFuturesSymbolResult>>(
        rest_client, v5::request_uri(base_url, kSymbolListPath, std::nullopt), std::move(labels));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return v5::create_client<Client, models::GetFuturesSymbolResult>(
        kMarket, std::move(config), limits,
        [](std::string_view base, const v5::RestClient& rest) {
            return client::get_symbol_info(base, rest, std::nullopt, std::nullopt);
        },
        [](const models::GetFuturesSymbolData& data) { return data.symbol; });
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

boost::asio::awaitable<Result<v5::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return v5::symbol_info_from(kMarket, unified_symbol_info_, symbol, std::nullopt);
}

// POST /contract/v3/private/copytrading/order/create
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    if (request.hedge_mode)
        co_return std::unexpected(Error("Currently copy trade not support hedge mode"));
    auto open = co_await get_open_orders(request.currency_pair, std::nullopt);
    if (!open)
        co_return std::unexpected(std::move(open.error()));
    double closed = 0.0;
    for (const auto& order : *open) {
        const auto& list = order.orig.list;
        const auto record = std::find_if(list.begin(), list.end(), [&](const models::GetOrderData& data) {
            return data.order_id == order.exchange_order_id.value;
        });
        if (record == list.end())
            co_return std::unexpected(
                Error(fmt::format("Unexpected error: failed to find exchange_order_id {} in the `orig` field",
                                  ent::order::debug_string(order.exchange_order_id))));
        if (lower(record->copy_trade_order_status) != lower(std::string(kOpenOrderFilled)))
            continue;
        auto closing = co_await close_order(request.currency_pair, ent::order::ExchangeOrderId(record->order_id));
        if (!closing)
            co_return std::unexpected(std::move(closing.error()));
        closed += record->qty;
        VX_INFO(kLogTarget, "Closed order: {}", ent::order::debug_string(*closing));
    }
    const std::string symbol = request.currency_pair.symbol();
    kit::Body body{{"symbol", boost::json::string(symbol)}};
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    // The closed quantities are sums of decimal texts: equal within half a
    // quantity step (0.1 + 0.2 closes an order of 0.3).
    const double half_step = (*instrument)->lot_size_filter.qty_step / 2.0;
    if (std::abs(closed - request.quantity) < half_step || closed == request.quantity) {
        ent::order::UnifiedOrder<models::CreateOrderResult> only_closed;
        only_closed.exchange_order_id = ent::order::ExchangeOrderId(std::string(kClosePosition));
        only_closed.client_order_id = ent::order::ClientOrderId(std::string(kClosePosition));
        only_closed.exchange = ent::Exchange::BybitCopyTrade;
        co_return only_closed;
    }
    if (closed > request.quantity + half_step)
        co_return std::unexpected(Error(fmt::format(
            "Closed position qty is larger than input quantity so invalid qty, input_qty: {}, closed_position_qty: {}",
            vx_core::utils::debug_float(request.quantity), vx_core::utils::debug_float(closed))));
    body["qty"] = boost::json::string(
        v5::cut_quantity(kit::decimal_difference(request.quantity, closed), (*instrument)->lot_size_filter.qty_step));
    if (request.order_type.kind() == ent::order::OrderType::Kind::Limit)
        body["price"] = boost::json::string(v5::number_text(request.price));
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, ent::Exchange::BybitCopyTrade));
    body["orderType"] =
        boost::json::string(ent::order::to_exchange_format(request.order_type, ent::Exchange::BybitCopyTrade));
    if (request.client_order_id)
        body["orderLinkId"] = boost::json::string(request.client_order_id->value);
    if (request.extra_params) {
        for (const auto& [key, value] : *request.extra_params) {
            if (key == "stopLoss" || key == "takeProfit") {
                const auto price = kit::parse_f64(value);
                if (!price)
                    co_return std::unexpected(Error(fmt::format("Unable to parse {} value: {}, error: {}", key,
                                                                kit::quoted(value), price.error())));
                body[key] = boost::json::string(v5::number_text(*price));
            } else if (documented_create_field(key)) {
                body[key] = boost::json::string(value);
            }
        }
    }
    auto reply = co_await kit::post_reply<models::Response<models::CreateOrderResult>>(
        rest_client_, build_uri(std::string(kOrderPath) + "create", std::nullopt), std::move(body),
        labels("place_order", kit::place_order_description(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, ent::Exchange::BybitCopyTrade);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest /*request*/) const {
    co_return std::unexpected(v5::unsupported(ent::Exchange::BybitCopyTrade, "replace_order"));
}

// POST /contract/v3/private/copytrading/order/cancel
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    kit::Body body{{"symbol", boost::json::string(request.currency_pair->symbol())}};
    if (const auto* client_id = request.order_id.client_order_id())
        body["orderLinkId"] = boost::json::string(client_id->value);
    else
        body["orderId"] = boost::json::string(request.order_id.to_string());
    auto reply = co_await kit::post_reply<models::Response<models::CancelOrderResult>>(
        rest_client_, build_uri(std::string(kOrderPath) + "cancel", std::nullopt), std::move(body),
        labels("cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::cancel_into_unified(*reply, ent::Exchange::BybitCopyTrade);
}

// POST /contract/v3/private/copytrading/order/close
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CloseOrderResult>>> Client::close_order(
    ent::CurrencyPair pair, ent::order::OrderId order_id) const {
    kit::Body body{{"symbol", boost::json::string(pair.symbol())}};
    if (const auto* client_id = order_id.client_order_id())
        body["parentOrderLinkId"] = boost::json::string(client_id->value);
    else
        body["parentOrderId"] = boost::json::string(order_id.to_string());
    auto reply = co_await kit::post_reply<models::Response<models::CloseOrderResult>>(
        rest_client_, build_uri(std::string(kOrderPath) + "close", std::nullopt), std::move(body),
        labels("close_order", fmt::format("Close order for '{}'", ent::order::debug_string(order_id)),
               "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, pair, ent::Exchange::BybitCopyTrade);
}

boost::asio::awaitable<Result<void>> Client::cancel_all_orders(ent::order::CancelAllOrdersRequest /*request*/) const {
    co_return std::unexpected(v5::unsupported(ent::Exchange::BybitCopyTrade, "cancel_all_orders"));
}

// GET /contract/v3/private/copytrading/order/list: one reply, no pages.
boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    auto reply = co_await kit::get_reply<models::Response<models::GetOrderResult>>(
        rest_client_, build_uri(std::string(kOrderPath) + "list", symbol_query(symbol)),
        labels("get_open_orders", "Get All order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result);
}

// GET /contract/v3/private/copytrading/position/list
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    auto reply = co_await kit::get_reply<models::Response<models::GetPositionResult>>(
        rest_client_, build_uri("/contract/v3/private/copytrading/position/list", symbol_query(symbol)),
        labels("get_open_positions", "Get open positions", "Unable to parse positions: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    std::vector<ent::position::UnifiedPosition> positions;
    positions.reserve(reply->result.list.size());
    for (const models::PositionInfo& info : reply->result.list) {
        auto position = models::into_unified(info, ent::Exchange::BybitCopyTrade, unified_symbol_info_);
        if (!position)
            co_return std::unexpected(std::move(position.error()));
        positions.push_back(std::move(*position));
    }
    co_return positions;
}

// GET /contract/v3/private/copytrading/wallet/balance
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> Client::get_account_balance(
    std::optional<ent::order::ExtraParams> /*params*/, std::optional<std::vector<std::string>> /*coins*/) const {
    auto reply = co_await kit::get_reply<models::Response<models::GetBalanceResult>>(
        rest_client_, build_uri("/contract/v3/private/copytrading/wallet/balance", std::nullopt),
        labels("get_account_balance", "Get wallet balance", "Unable to parse balance: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    ent::balance::UnifiedBalance balance;
    balance.coin = reply->result.coin;
    balance.wallet_balance = reply->result.wallet_balance.value_or(0.0);
    balance.available_balance = reply->result.available_balance;
    balance.exchange = ent::Exchange::BybitCopyTrade;
    co_return std::vector<ent::balance::UnifiedBalance>{std::move(balance)};
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> Client::get_order_book_snapshot(
    ent::CurrencyPair /*symbol*/, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return std::unexpected(v5::unsupported(ent::Exchange::BybitCopyTrade, "get_order_book_snapshot"));
}

} // namespace vx_exchanges::bybit::copy_trade::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::copy_trade::rest::client::Client>;
