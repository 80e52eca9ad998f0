#pragma once

// What Binance's spot and cross-margin REST clients share, written once and
// parameterised by the market: the construction (signer, REST client, host,
// exchange information from the shared cache or one request), the signed
// request address, the filter checks and parameters of a new order, the
// cancel parameters, the wallet balance and the depth snapshot. Each
// market's client (spot/rest, spotmargin/rest) is a thin layer over these.
// Every parameter travels in the query; requests carry no body.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-api-information

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/models/balance.hpp"
#include "binance/common/models/symbol_info.hpp"
#include "binance/common/rest_core.hpp"

namespace vx_exchanges::binance::rest {

inline constexpr std::string_view kExchangeInfoPath = "/api/v3/exchangeInfo";
inline constexpr std::string_view kDepthPath = "/api/v3/depth";
inline constexpr std::string_view kBalancePath = "/sapi/v1/capital/config/getall";
// The spot account: the Spot Test Network serves only the /api endpoints.
inline constexpr std::string_view kAccountPath = "/api/v3/account";

// "type" and what it needs on a spot or cross-margin order ("price",
// "timeInForce", "stopPrice", "newOrderRespType"); an order Binance does not
// offer there is refused, sending nothing.
Result<void> put_spot_order_type(kit::Query& params, const ent::order::OrderRequest& request);

// What a spot or cross-margin order's acknowledgement leaves out, from the
// order's parameters: an order accepted as sent ("NEW", nothing executed;
// GTC where no time in force was sent).
kit::Body acknowledged_order(const kit::Query& params);

// What distinguishes one market's client from another.
struct Market {
    Identity identity;             // BinanceSpot, the spot host and its cache entry
    std::string_view order_path;   // "/api/v3/order"
    std::string_view open_orders_path;
    std::string_view trades_path;  // "/api/v3/myTrades"
    // The extra parameters of a new order that are passed through; every
    // other key is dropped.
    std::span<const std::string_view> order_extra_keys;
    // Cross margin borrows for every order unless told otherwise.
    bool margin_buy_side_effect;
    // Orders ask for the RESULT reply unless told otherwise: cross margin's
    // documented FULL reply gives "isIsolated" and "selfTradePreventionMode"
    // twice, which the reader refuses, while RESULT has all an order needs.
    bool result_replies = false;
    // Balances from the spot account (GET /api/v3/account) rather than the
    // capital configuration of every coin.
    bool account_balances = false;
};

// The parts a client is made of.
struct Parts {
    Core core;
    std::unordered_map<std::string, models::SymbolData> symbol_info;
    SymbolInfoMap unified_symbol_info;
};

// What each client keeps, read-only after construction.
class ClientState : public RestCore {
public:
    ClientState(const Market& market, Parts parts);

    const std::unordered_map<std::string, models::SymbolData>& symbol_records() const noexcept { return symbol_info_; }
    const SymbolInfoMap& unified_symbols() const noexcept { return unified_symbol_info_; }

    // --- the operations both markets send alike -------------------------------
    // The checks and parameters of a new order: the pair must be listed with
    // a LOT_SIZE filter (refused naming it otherwise), the quantity inside
    // the lot range and the MARKET_LOT_SIZE range where there is one, and
    // quantity x price at least the NOTIONAL filter's minimum where there is
    // one (refused naming the notional rule); the quantity is cut to the
    // decimals of the lot size's minimum. Sends nothing.
    Result<kit::Query> order_params(const ent::order::OrderRequest& request) const;
    // symbol, and orderId or origClientOrderId ("Symbol is required!").
    static Result<kit::Query> cancel_params(const ent::order::CancelOrderRequest& request);

    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // A new order, a cancel and the open orders of the query, each read as
    // the market's own record R and kept as the unified order's orig.
    template <typename R>
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<R>>> send_order(ent::order::OrderRequest request) const {
        auto description = kit::place_order_description(request);
        auto params = order_params(request);
        if (!params)
            co_return std::unexpected(std::move(params.error()));
        kit::Body sent = acknowledged_order(*params);
        co_return co_await send_order_record<R>(
            HTTPMethod::Post, market_->order_path, std::move(*params),
            labels("place_order", std::move(description), "Unable to parse order: "),
            [](const R& record) { return record.client_order_id; }, std::move(sent));
    }

    template <typename R>
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<R>>> send_cancel(
        ent::order::CancelOrderRequest request) const {
        auto params = cancel_params(request);
        if (!params)
            co_return std::unexpected(std::move(params.error()));
        // The order's own client id, not the cancel request's.
        co_return co_await send_order_record<R>(HTTPMethod::Delete, market_->order_path, std::move(*params),
                                                labels("cancel_order", "Cancel order", "Unable to parse order: "),
                                                [](const R& record) { return record.orig_client_order_id; });
    }

    template <typename R>
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<R>>>> send_open_orders(kit::Query query) const {
        auto reply = co_await kit::send_query_reply<std::vector<R>>(
            rest_client_, HTTPMethod::Get, request_uri(market_->open_orders_path, query, true),
            labels("get_open_orders", "Get open orders", "Unable to parse order: "));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        std::vector<ent::order::UnifiedOrder<R>> orders;
        orders.reserve(reply->size());
        for (R& record : *reply) {
            std::string client_order_id = record.client_order_id;
            orders.push_back(
                models::to_unified_order(std::move(record), identity_->exchange, std::move(client_order_id)));
        }
        co_return orders;
    }

protected:

    // "Client { rest_client: .., base_url: .., client_id: .., rkey: <hidden>,
    // symbol_info: {..N symbols}, unified_symbol_info: {..N symbols} }"
    std::string state_debug_string() const;

    const Market* market_;
    std::unordered_map<std::string, models::SymbolData> symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

// Signer (5000 ms unless configured), REST client, host (Demo refused before
// the cache is asked), then the exchange information from the shared cache
// under the spot REST host, or from one request whose record is stored
// there, and both symbol maps.
boost::asio::awaitable<Result<Parts>> build_parts(const Market& market, RestConfig config, RequestLimits limits);

template <typename Client>
boost::asio::awaitable<Result<std::unique_ptr<Client>>> create_client(const Market& market, RestConfig config,
                                                                      RequestLimits limits) {
    auto parts = co_await build_parts(market, std::move(config), limits);
    if (!parts)
        co_return std::unexpected(std::move(parts.error()));
    co_return std::make_unique<Client>(std::move(*parts));
}

} // namespace vx_exchanges::binance::rest
