#pragma once

// The request steps that Bybit's version-5 REST clients share, written once
// per step and parameterised by the client's market: the construction of
// the signed REST client and of the symbol maps (from the shared cache or
// one instruments request), the parameter checks of the queries, and the
// requests that the linear and inverse clients send alike. Each market's
// client (linear/rest, inverse/rest) is a thin layer over these.
// https://bybit-exchange.github.io/docs/v5/intro

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/api.hpp"
#include "bybit/common/error.hpp"
#include "bybit/common/headers_builder.hpp"
#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/order_result.hpp"
#include "kit/signed_send.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::bybit::v5 {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RestClient =
    vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerBybit, headers_builder::HeadersBuilderBybit>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
template <typename T>
using Result = kit::Result<T>;

// What distinguishes one market's client from another.
struct Market {
    API api;
    std::string_view category;  // "linear"
    ent::Exchange exchange;     // BybitLinear
    std::string_view log_target; // the client's module path
    std::uint64_t default_recv_window;
};

// The parts a futures client is made of.
struct FuturesParts {
    RestClient rest_client;
    std::string base_url; // the Bybit REST host of the environment
    std::string client_id;
    std::unordered_map<std::string, models::GetFuturesSymbolData> symbol_info;
    SymbolInfoMap unified_symbol_info;
};

// What the linear and inverse clients keep: their REST client, host, id and
// the symbol maps read at creation.
class FuturesClientState {
public:
    explicit FuturesClientState(FuturesParts parts);

    // A request URI on this client's host (after ZORVANE_HOST_OVERRIDES).
    std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
        std::string_view path, const std::optional<kit::Query>& params) const;

    const RestClient& rest_client() const noexcept { return rest_client_; }
    const std::unordered_map<std::string, models::GetFuturesSymbolData>& symbol_records() const noexcept {
        return symbol_info_;
    }
    const SymbolInfoMap& unified_symbols() const noexcept { return unified_symbol_info_; }

protected:
    // "Client { rest_client: .., base_url: .., client_id: .., symbol_info:
    // {..N symbols}, unified_symbol_info: {..N symbols} }"
    std::string state_debug_string() const;

    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    std::unordered_map<std::string, models::GetFuturesSymbolData> symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

// The request URI on the client's host, after ZORVANE_HOST_OVERRIDES, with
// the query in ascending key order.
std::expected<vx_core::client::Uri, vx_core::utils::Error> request_uri(std::string_view base_url,
                                                                       std::string_view path,
                                                                       const std::optional<kit::Query>& query);

// GET /v5/market/instruments-info for the market's category: one page, with
// "symbol" for a pair and "baseCoin", "cursor" and "limit" (1 to 50) from
// the extra parameters; every other key is left out.
boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_futures_symbol_info(
    const Market& market, std::string_view base_url, const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

// The construction of a linear or inverse client: signer, REST client, host
// (Demo refused), then the instrument list from the shared cache or one
// request, and both symbol maps.
boost::asio::awaitable<Result<FuturesParts>> build_futures_parts(const Market& market, RestConfig config,
                                                                 RequestLimits limits);

// A client built from its parts (above).
template <typename Client>
boost::asio::awaitable<Result<std::unique_ptr<Client>>> create_futures_client(const Market& market, RestConfig config,
                                                                              RequestLimits limits) {
    auto parts = co_await build_futures_parts(market, std::move(config), limits);
    if (!parts)
        co_return std::unexpected(std::move(parts.error()));
    co_return std::make_unique<Client>(std::move(*parts));
}

// The symbol-information answer from the client's map: everything, or the
// one pair ("Unable to find symbol info for {}").
Result<SymbolInfoMap> symbol_info_from(const SymbolInfoMap& map, const std::optional<ent::CurrencyPair>& symbol);

// How an order's extra parameters go into the request body.
enum class ExtraParamForm : std::uint8_t {
    // Linear: stopLoss and takeProfit as number texts, closeOnTrigger as the
    // caller's text (checked to be a boolean), mmp as a boolean.
    Texts,
    // Inverse: stopLoss and takeProfit as JSON numbers (not finite: null),
    // closeOnTrigger and mmp as booleans.
    Json,
};

// The caller's extra parameters, applied last so that they win; a value that
// does not read fails with "Unable to parse {} value: {}, error: {}".
Result<void> apply_extra_params(kit::Body& body, const ent::order::ExtraParams& params, ExtraParamForm form);

// "{} does not support {}" with the market's name.
vx_core::utils::Error unsupported(ent::Exchange exchange, std::string_view operation);

// --- checks of the caller's values -----------------------------------------------

// "This currency pair is invalid: {}" or the quantity-bounds message.
Result<const models::GetFuturesSymbolData*> checked_instrument(
    const std::unordered_map<std::string, models::GetFuturesSymbolData>& symbol_info, const ent::CurrencyPair& pair,
    double quantity);

// Numbers sent as text: the shortest decimal that reads back, no exponent.
std::string number_text(double value);

// The query of GET /v5/order/realtime: category, symbol, and the extra
// parameters that the endpoint takes, openOnly (0 to 2) and limit (1 to 50)
// checked.
Result<kit::Query> open_orders_query(const Market& market, const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params);

// --- requests the linear and inverse clients send alike ---------------------------

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::CancelOrderRequest request);

boost::asio::awaitable<Result<void>> cancel_all_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest,
                                                       ent::order::CancelAllOrdersRequest request);

// One page of open orders with the given query.
boost::asio::awaitable<Result<models::GetOrderResult>> open_orders_page(const Market& market,
                                                                        std::string_view base_url,
                                                                        const RestClient& rest, kit::Query query);

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> open_positions(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::optional<ent::CurrencyPair>& symbol, const std::optional<ent::order::ExtraParams>& params,
    const SymbolInfoMap& symbols);

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest,
    std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins);

// The pages of open orders converted at once: the result keeps every page's
// orders, the last page's category and cursor.
using OpenOrders = std::vector<ent::order::UnifiedOrder<models::SharedOrderPage>>;

} // namespace vx_exchanges::bybit::v5
