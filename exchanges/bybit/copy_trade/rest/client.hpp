#pragma once

// Bybit's copy-trading REST client (family V3, market BybitCopyTrade): the
// copy-trading symbol list (from the shared cache or one request), orders
// (placing first closes the filled opening orders of the symbol), positions
// and the copy-trading wallet. Positions are one-way; amending, cancelling
// all orders and order books are not offered.
// https://bybit-exchange.github.io/docs/v3/copytrade/create-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/v5_rest.hpp"
#include "bybit/copy_trade/rest/models.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "kit/unified_rest_adapter.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::copy_trade::rest::client";
inline constexpr std::uint64_t kDefaultRecvWindow = 15000;

// The market of this client: V3, BybitCopyTrade, 15000 ms.
const v5::Market& market() noexcept;

// The state of a filled opening order, compared without letter case.
inline constexpr std::string_view kOpenOrderFilled = "OpenOrderFilled";
// The order ids of the answer when placing only closed positions.
inline constexpr std::string_view kClosePosition = "ClosePosition";

class Client final : public kit::UnifiedRestAdapter<Client>, public v5::ClientState<models::GetFuturesSymbolData> {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return ent::Exchange::BybitCopyTrade; }
    std::string debug_string() const override { return state_debug_string(); }

    // --- the venue interface ------------------------------------------------
    // Refuses hedge mode; closes every filled opening order of the symbol,
    // then sends an order for what is left of the quantity (none when the
    // closes cover it: the answer then carries the ids "ClosePosition").
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // Not offered.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    // Not offered.
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // The copy-trading wallet: one balance.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    // From memory; sends nothing.
    boost::asio::awaitable<Result<v5::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // Not offered.
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // --- copy trading -------------------------------------------------------
    // Closes the position that the order opened.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CloseOrderResult>>> close_order(
        ent::CurrencyPair pair, ent::order::OrderId order_id) const;

    explicit Client(v5::Parts<models::GetFuturesSymbolData> parts)
        : v5::ClientState<models::GetFuturesSymbolData>(std::move(parts)) {}
};

// GET /contract/v3/public/copytrading/symbol/list, no query.
boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::bybit::copy_trade::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::copy_trade::rest::client::Client>;
