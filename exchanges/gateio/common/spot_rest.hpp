#pragma once

// What Gate.io's spot and spot-margin REST clients share, written once and
// parameterised by the market: both trade Gate.io's spot order interface
// and read the same records; they differ in their Exchange value, their log
// target, whether every order borrows and whether the account's mode
// decides the account they trade on.
// https://www.gate.io/docs/developers/apiv4/en/#spot

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/rest_base.hpp"
#include "gateio/spot/rest/models.hpp"
#include "kit/market_client.hpp"
#include "kit/order_state_source.hpp"
#include "kit/signed_send.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::gateio::rest {

namespace models = spot::rest::models;
using vx_core::domain::exchanges::SymbolInfoMap;
using Order = ent::order::UnifiedOrder<models::OrderRecord>;

inline constexpr std::string_view kCurrencyPairsPath = "/api/v4/spot/currency_pairs";
inline constexpr std::string_view kOrdersPath = "/api/v4/spot/orders";
inline constexpr std::string_view kOrderBookPath = "/api/v4/spot/order_book";

// What distinguishes one spot-family market from another.
struct SpotMarket {
    ent::Exchange exchange;      // GateIoSpot
    std::string_view log_target; // the client's module path
    bool always_borrow;          // every order carries auto_borrow
    // Spot: a classic account trades on its spot account, a unified one on
    // the unified account. Spot margin borrows, which only the unified
    // account does here: it always names that.
    bool follows_mode;
};

// The "/" and the order id, percent-encoded so that no id can change the path.
std::string order_path(std::string_view id);

// Signer (5000 unless configured), REST client, host (Demo refused before
// the cache is asked), then the market's currency pairs from the shared
// cache under a key naming the market, or from one request whose list is
// stored there.
class SpotState : public kit::OrderStateSource {
public:
    using Config = RestConfig;

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<Order>> place_order(ent::order::OrderRequest request) const;
    // The new price (and amount, when the request has one) in the body, as
    // Gate.io reads an amendment.
    boost::asio::awaitable<Result<Order>> replace_order(ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<Order>> cancel_order(ent::order::CancelOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<Order>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // Always refused: "Rest API does not support get open positions!".
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const;
    // Every currency of the account the market trades on, whatever coins are
    // asked for: the unified account, or in classic mode the spot account
    // (GET /spot/accounts), whose coins the unified one does not show.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // The body of a new order, checked against the pair's rules (sends
    // nothing); place_order adds the account.
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;

    // The account orders, cancels and queries name: "unified", or "spot" for
    // an account in Gate.io's classic mode, whose orders default to the spot
    // account. The mode is asked once, at the first need (GET
    // /unified/unified_mode, as the futures wallet asks it), and kept; a
    // failure to ask is not kept.
    boost::asio::awaitable<Result<std::string_view>> account() const;

    // GET /spot/orders/{order_id} on the market's account, by Gate.io's id
    // or the order's text; an ended order asked by its text (which Gate.io
    // answers only while the order rests) is looked for among the pair's
    // recently finished orders. Read as the order stream would tell it; none
    // when Gate.io knows no such order.
    // https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override;

    struct Parts {
        RestClient rest_client;
        std::string base_url;
        std::string client_id;
        std::unordered_map<std::string, models::SymbolInfoResult> symbol_info;
        SymbolInfoMap unified_symbol_info;
    };

    static boost::asio::awaitable<Result<Parts>> build_parts(const SpotMarket& market, RestConfig config,
                                                             RequestLimits limits);

protected:
    SpotState(const SpotMarket& market, Parts parts);

    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description,
                                std::string_view parse_prefix) const {
        return kit::OperationLabels{operation, std::move(description), market_->log_target, parse_prefix};
    }
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri(std::string_view path,
                                                                   const kit::Query& query = {}) const {
        return build_uri(base_url_, path, query);
    }
    Result<Order> unified(models::OrderRecord record) const;
    // Whether the account is in classic mode (false for spot margin, never asked).
    boost::asio::awaitable<Result<bool>> classic() const;

    // "Client { rest_client: .., base_url: .., client_id: .., symbol_info: {..N
    // symbols}, unified_symbol_info: {..N symbols} }"
    std::string state_debug_string() const;

    const SpotMarket* market_;
    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    std::unordered_map<std::string, models::SymbolInfoResult> symbol_info_;
    SymbolInfoMap unified_symbol_info_;

    struct ModeMemo {
        std::mutex mutex;
        std::optional<bool> classic;
    };
    std::shared_ptr<ModeMemo> mode_ = std::make_shared<ModeMemo>();
};

// The client of one market M (`static const SpotMarket& market()`).
template <typename M>
using SpotMarketClient = kit::MarketClient<SpotState, M>;

} // namespace vx_exchanges::gateio::rest
