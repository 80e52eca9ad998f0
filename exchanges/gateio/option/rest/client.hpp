#pragma once

// Gate.io's options REST client (market GateIoOption): the option contracts
// of the BTC_USDT and ETH_USDT underlyings, orders sized in whole contracts,
// cancels, open orders, positions and the wallet (the unified account, or
// the options account in classic mode), behind the
// venue interface and the unified one. Gate.io does not amend options
// orders, and no order-book snapshot is served here.
// https://www.gate.io/docs/developers/apiv4/en/#options

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/rest_base.hpp"
#include "gateio/option/rest/models.hpp"
#include "kit/order_state_source.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"

namespace vx_exchanges::gateio::option::rest::client {

using gateio::rest::RequestLimits;
using gateio::rest::RestClient;
using gateio::rest::RestConfig;
using gateio::rest::Result;
using vx_core::domain::exchanges::SymbolInfoMap;
namespace ent = vx_core::domain::exchanges::entities;

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::option::rest::client";
inline constexpr std::string_view kContractsPath = "/api/v4/options/contracts";
inline constexpr std::string_view kOrdersPath = "/api/v4/options/orders";
inline constexpr std::string_view kPositionsPath = "/api/v4/options/positions";
inline constexpr std::string_view kOrderBookPath = "/api/v4/options/order_book";
inline constexpr std::string_view kAccountsPath = "/api/v4/options/accounts";
// The underlyings whose contracts a client keeps, in the order they are asked for.
inline constexpr std::array<std::string_view, 2> kUnderlyings{"BTC_USDT", "ETH_USDT"};

// The contract an order names: the pair, then the expiry (UTC date of
// "option_delivery_date", YYYYMMDD), "option_price" and C or P from
// "option_type", joined by "-": BTC_USDT-20240628-60000-C; BTC_USDT--- with
// none of them. A delivery date that is not a millisecond count is refused.
Result<std::string> option_contract_name(const ent::CurrencyPair& pair,
                                         const std::optional<ent::order::ExtraParams>& params);

// GET /options/contracts, of one underlying when a pair is given; the
// parameters are not read.
boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> get_symbol_info(
    std::string base_url, const RestClient& rest_client, std::optional<ent::CurrencyPair> pair,
    std::optional<ent::order::ExtraParams> params);

class Client final : public kit::UnifiedRestAdapter<Client>, public kit::OrderStateSource {
public:
    // The signer (5000 ms unless configured), the hosts (Demo refused before
    // anything is asked), then the contracts of both underlyings from the
    // shared cache under a key naming the market, or from the two requests
    // whose joined list is stored there. A contract that does not convert
    // fails the construction.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config, RequestLimits limits = {});

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // Refused at once: "GateIoOption does not support replace_order".
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // Every position of the account, whatever the arguments.
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // Every currency of the unified account (on the spot host), or the
    // options account's one for an account in classic mode (asked first).
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    // Everything, or the one contract the pair and parameters name; sends nothing.
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  std::optional<ent::order::ExtraParams> params) const;
    // Refused at once: "GateIoOption does not support get_order_book_snapshot".
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // The contract list as Gate.io gives it now; nothing is kept.
    boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> get_native_symbol_info(
        std::optional<ent::CurrencyPair> pair, std::optional<ent::order::ExtraParams> params) const;

    // The contracts of every underlying the client follows, as Gate.io
    // lists them now (one request per underlying); nothing is kept.
    boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> get_listed_contracts() const;

    // GET /options/accounts: the account's user id, what the options account
    // channels are named by.
    boost::asio::awaitable<Result<std::uint64_t>> account_user_id() const;

    // The contract's book with its update id ("with_id"), the depth the
    // options streams start from.
    boost::asio::awaitable<Result<models::OrderBookSnapshot>> order_book(std::string contract, std::uint32_t limit) const;

    // One order read as the "options.orders" stream would tell it; none when
    // Gate.io knows no such order. By Gate.io's id: GET /options/orders/{order_id}
    // (Gate.io takes no text there); by the order's text: the contract's
    // open orders, then its recently finished ones.
    // https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order-3
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override;

    // The body of a new order, checked against the contract (sends nothing).
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override { co_return base_url_; }
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return ent::Exchange::GateIoOption; }
    // "Client { rest_client: .., base_url: .., get_cross_margin_base_url: ..,
    // client_id: .., symbol_info: {..N symbols}, unified_symbol_info: {..N symbols} }"
    std::string debug_string() const override;

private:
    Client(gateio::rest::Connection connection, std::unordered_map<std::string, models::SymbolInfoResult> symbol_info,
           SymbolInfoMap unified_symbol_info);

    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description) const {
        return kit::OperationLabels{operation, std::move(description), kLogTarget, "Unable to parse order: "};
    }
    // The open-order and cancel-all query: the contract, then the parameters named.
    Result<kit::Query> contract_query(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params,
                                      std::initializer_list<std::string_view> keys) const;

    RestClient rest_client_;
    std::string base_url_;
    std::string cross_margin_base_url_;
    std::string client_id_;
    std::unordered_map<std::string, models::SymbolInfoResult> symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

} // namespace vx_exchanges::gateio::option::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::gateio::option::rest::client::Client>;
