#include "paradigm/future_spread_dashboard/rest/client.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::rest::client {

namespace {

using vx_core::utils::Error;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;

std::string number_text(double value) { return vx_core::utils::display_float(value); }

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::expected<vx_core::client::Uri, Error> uri_on(std::string_view base_url, std::string_view path,
                                                  const std::optional<kit::Query>& query = std::nullopt) {
    return build_uri(vx_core::client::host_override(base_url), path, query);
}

// Ids go into a path: only the characters a venue id is made of, so that no
// caller's text can reach another route.
Result<std::string> path_id(std::string_view what, std::string_view id) {
    const bool plain = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
    });
    if (!plain)
        return std::unexpected(Error(fmt::format("Invalid {}: {}", what, vx_core::utils::debug_text(std::string(id)))));
    return std::string(id);
}

// Pages of a cursor listing, joined: GET with "cursor" = the last page's
// next, until a page has none (or an empty one). Refused after kMaxPages.
template <typename Page>
boost::asio::awaitable<Result<Page>> all_pages(const RestClient& rest, std::string_view base_url,
                                               std::string_view path, kit::OperationLabels labels) {
    Page joined;
    for (std::size_t pages = 0;; ++pages) {
        if (pages == kMaxPages)
            co_return std::unexpected(
                Error(fmt::format("{} did not end after {} pages", labels.operation.name(), kMaxPages)));
        std::optional<kit::Query> query;
        if (joined.next)
            query = kit::Query{{"cursor", *std::exchange(joined.next, std::nullopt)}};
        auto page = co_await kit::get_reply<Page>(rest, uri_on(base_url, path, query), labels);
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        std::move(page->results.begin(), page->results.end(), std::back_inserter(joined.results));
        joined.prev = std::move(page->prev);
        joined.next = std::move(page->next);
        if (joined.next && joined.next->empty())
            joined.next.reset();
        if (!joined.next)
            co_return joined;
    }
}

} // namespace

boost::asio::awaitable<Result<models::Strategies>> get_strategies(std::string_view base_url,
                                                                  const RestClient& rest_client) {
    kit::OperationLabels labels{"get_strategies", "Get Strategies", kLogTarget, "Unable to parse strategies: "};
    co_return co_await all_pages<models::Strategies>(rest_client, base_url, "/v1/fs/strategies", labels);
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(API::FutureSpreadDashboard);
    auto signer = headers_builder::HeaderBuilderParadigm::make(std::move(config.api_key), config.api_secret);
    std::fill(config.api_secret.begin(), config.api_secret.end(), '\0');
    if (!signer)
        co_return std::unexpected(std::move(signer.error()));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerParadigm>(
                        client_id, kExchange, false),
                    std::move(*signer), limits);
    auto host = paradigm::base_url(API::FutureSpreadDashboard, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(std::move(host.error()));
    std::string base(*host);
    auto key = get_cache_key(config.environment, Mode::Rest, "strategies");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto catalogue = co_await kit::cached_symbol_list<models::Strategies>(
        std::move(config.cache), std::move(*key),
        [&]() -> boost::asio::awaitable<Result<models::Strategies>> {
            co_return co_await client::get_strategies(base, rest);
        });
    if (!catalogue)
        co_return std::unexpected(std::move(catalogue.error()));
    VX_INFO(kLogTarget, "{}", models::debug_string(*catalogue));
    co_return std::make_unique<Client>(std::move(rest), std::move(base), std::move(client_id),
                                       std::move(*catalogue));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

std::string Client::debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, strategies: {} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       models::debug_string(strategies_));
}

Result<kit::Body> Client::order_body(const ent::order::OrderRequest& request) const {
    kit::Body body;
    body["side"] = boost::json::string(upper(ent::order::to_string(request.side)));
    body["price"] = boost::json::string(number_text(request.price));
    body["amount_decimal"] = boost::json::string(number_text(request.quantity));
    body["type"] = boost::json::string(ent::order::to_exchange_format(request.order_type, kExchange));
    body["post_only"] = request.post_only;
    body["time_in_force"] = boost::json::string(ent::order::to_exchange_format(request.time_in_force, kExchange));
    if (!request.extra_params)
        return body;
    if (const auto account = request.extra_params->find("account_name"); account != request.extra_params->end())
        body["account_name"] = boost::json::string(account->second);
    if (const auto name = request.extra_params->find("strategy_name"); name != request.extra_params->end()) {
        const auto& results = strategies_.results;
        const auto strategy = std::find_if(results.begin(), results.end(),
                                           [&](const models::StrategiesResult& s) { return s.name == name->second; });
        if (strategy == results.end())
            return std::unexpected(Error("Unable to find strategy_id for strategy_name: " + name->second));
        body["strategy_id"] = boost::json::string(strategy->id);
    }
    return body;
}

// POST /v1/fs/orders
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    kit::OperationLabels labels{"place_order", kit::place_order_description(request), kLogTarget,
                                "Unable to parse order: "};
    auto reply = co_await kit::post_reply<models::CreateOrderResult>(rest_client_, uri_on(base_url_, "/v1/fs/orders"),
                                                                     std::move(*body), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), request, kExchange);
}

// POST /v1/fs/orders/{id}/replace
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    if (const auto* client_id = request.order_id.client_order_id())
        co_return std::unexpected(Error("Client order id is not allowed! " + client_id->value));
    auto id = path_id("order id", request.order_id.to_string());
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    if (!request.order_type)
        co_return std::unexpected(Error("Order type is required!"));
    kit::Body body;
    body["price"] = boost::json::string(number_text(request.price));
    body["amount_decimal"] = boost::json::string(number_text(request.quantity));
    body["type"] = boost::json::string(ent::order::to_exchange_format(*request.order_type, kExchange));
    if (request.extra_params) {
        if (const auto account = request.extra_params->find("account_name"); account != request.extra_params->end())
            body["account_name"] = boost::json::string(account->second);
    }
    kit::OperationLabels labels{"replace_order", "Replace order for " + ent::order::debug_string(request),
                                kLogTarget, "Unable to parse order: "};
    auto reply = co_await kit::post_reply<models::ReplaceOrderResult>(
        rest_client_, uri_on(base_url_, "/v1/fs/orders/" + *id + "/replace"), std::move(body), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), request, kExchange);
}

// DELETE /v1/fs/orders/{id}: the reply is not read; a refusal fails in the error check.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    if (const auto* client_id = request.order_id.client_order_id())
        co_return std::unexpected(Error("Client order id is not allowed! " + client_id->value));
    auto id = path_id("order id", request.order_id.to_string());
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    kit::OperationLabels labels{"cancel_order", "Cancel order", kLogTarget, ""};
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, uri_on(base_url_, "/v1/fs/orders/" + *id),
                                              labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::cancel_into_unified(models::CancelOrderResult{std::move(*id), ""}, kExchange);
}

// DELETE /v1/fs/orders
boost::asio::awaitable<Result<void>> Client::cancel_all_orders(ent::order::CancelAllOrdersRequest) const {
    kit::OperationLabels labels{"cancel_all_orders", "Cancel all order", kLogTarget, ""};
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, uri_on(base_url_, "/v1/fs/orders"),
                                              labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /v1/fs/orders, every page: all open orders of the account.
boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::OrderResult>>>> Client::get_open_orders(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    kit::OperationLabels labels{"get_open_orders", "Get open orders", kLogTarget, "Unable to parse order: "};
    auto orders = co_await all_pages<models::GetOrderResult>(rest_client_, base_url_, "/v1/fs/orders", labels);
    if (!orders)
        co_return std::unexpected(std::move(orders.error()));
    co_return models::into_unified(std::move(*orders), kExchange);
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(kit::unsupported(kExchange, "get_open_positions"));
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> Client::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    co_return std::unexpected(kit::unsupported(kExchange, "get_account_balance"));
}

// Every strategy, whatever pair is asked for; sends nothing.
boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    co_return models::into_unified(strategies_, kExchange);
}

boost::asio::awaitable<Result<models::OrderBookSnapshot>> Client::book_of(std::string strategy_id,
                                                                         kit::OperationLabels labels) const {
    auto id = path_id("strategy id", strategy_id);
    if (!id)
        co_return std::unexpected(std::move(id.error()));
    co_return co_await kit::get_reply<models::OrderBookSnapshot>(
        rest_client_, uri_on(base_url_, "/v1/fs/strategies/" + *id + "/order-book"), labels);
}

// GET /v1/fs/strategies/{id}/order-book, the strategy named by "strategy_id".
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> Client::get_order_book_snapshot(
    ent::CurrencyPair, std::optional<ent::order::ExtraParams> params) const {
    const auto strategy = params ? params->find("strategy_id") : ent::order::ExtraParams::const_iterator();
    if (!params || strategy == params->end())
        co_return std::unexpected(Error("strategy_id is required!"));
    kit::OperationLabels labels{"get_order_book_snapshot", "Order book for Paradigm future spread dashboard",
                                kLogTarget, "Unable to parse order book: "};
    auto snapshot = co_await book_of(strategy->second, labels);
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    co_return models::into_unified(*snapshot, kExchange);
}

boost::asio::awaitable<Result<models::OrderBookSnapshot>> Client::get_order_book(std::string strategy_id) const {
    kit::OperationLabels labels{"get_order_book", fmt::format("Order book for '{}'", strategy_id), kLogTarget,
                                "Unable to parse order book: "};
    co_return co_await book_of(std::move(strategy_id), labels);
}

} // namespace vx_exchanges::paradigm::future_spread_dashboard::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::paradigm::future_spread_dashboard::rest::client::Client>;
