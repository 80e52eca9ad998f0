#pragma once

// What both Zoomex REST clients are made of and do alike: the signed REST
// client, the host, the name, the API key, the receive window and the HMAC
// key; the signed GET address (Zoomex signs the query itself: the parameters
// sorted with api_key, timestamp and recv_window among them, then "sign"
// last) and the signed POST body (the same pairs and "sign" as members of one
// JSON object); cancellation, open orders, the wallet and the refusals of
// what Zoomex does not offer. The linear and inverse clients differ in their
// placement, their records and their symbol information.
// Zoomex OpenAPI v1: private/v1/order/*, private/v1/asset/wallet/balance.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha256.hpp"
#include "kit/order_state_source.hpp"
#include "kit/signed_send.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "zoomex/common/api.hpp"
#include "zoomex/common/error.hpp"
#include "zoomex/common/headers_builder.hpp"
#include "zoomex/common/models.hpp"
#include "zoomex/common/order_state.hpp"

namespace vx_exchanges::zoomex::rest {

namespace ent = vx_core::domain::exchanges::entities;
using RestClient = vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerZoomex,
                                                                          headers_builder::HeadersBuilderZoomex>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::uint64_t kDefaultRecvWindow = 1500;
// The statuses of an order still open, as the order lists filter them.
inline constexpr std::string_view kOpenStatuses = "Created,New,PartiallyFilled";
// Every Zoomex reply that does not read is reported alike.
inline constexpr std::string_view kParsePrefix = "Unable to parse order: ";

// A JSON number as Zoomex's numeric parameters take it: a whole value as an
// integer (10, not 10.0), else the shortest decimal that reads back the same.
boost::json::value json_number(double value);
// A caller's text for a numeric parameter as that number; the text must be a
// finite decimal, else the error names the parameter and the text.
Result<boost::json::value> json_number(std::string_view name, std::string_view text);
// A caller's text for a flag: "true" or "false", else the error names both.
Result<boost::json::value> json_flag(std::string_view name, std::string_view text);

// The clock of request timestamps, epoch milliseconds; tests fix it.
using Clock = std::uint64_t (*)() noexcept;

// What the construction of a client is given.
struct Credentials {
    Environment environment = Environment::Mainnet;
    std::string api_key;
    std::string api_secret;
    std::optional<std::uint64_t> recv_window; // 1500 when absent
    std::optional<std::string> client_id;     // the family's text when absent
};

class RestCore {
public:
    // Fails only for an environment Zoomex has no host for (Demo).
    static Result<RestCore> make(API api, ent::Exchange exchange, std::string_view log_target,
                                 Credentials credentials, RequestLimits limits = {},
                                 Clock clock = &vx_core::utils::time::get_current_milliseconds);

    // The request address with api_key, timestamp (now) and recv_window put
    // into `params` (replacing what is there), the pairs sorted, and "sign"
    // appended last: HMAC-SHA256 of the query text as sent, lower-case hex.
    std::expected<vx_core::client::Uri, vx_core::utils::Error> signed_uri(std::string_view path,
                                                                          kit::Query& params) const;
    // A POST body as Zoomex takes it: `params` with api_key, recv_window and
    // timestamp (now, a number) put in, and "sign": HMAC-SHA256 (lower-case
    // hex) of every other member sorted by name and joined as
    // name=value&..., a string's value being its text and a number's or
    // flag's its JSON text exactly as the body carries it.
    kit::Body signed_body(kit::Body params) const;
    // The address with the parameters as given; no signature.
    std::expected<vx_core::client::Uri, vx_core::utils::Error> public_uri(std::string_view path,
                                                                          const kit::Query& params = {}) const;

    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description) const {
        return kit::OperationLabels{operation, std::move(description), log_target_, kParsePrefix};
    }

    // A signed POST of `params` as a JSON body (signed_body) with no query.
    // The body holds the API key and its signature, so the request is logged
    // without it.
    template <typename R>
    boost::asio::awaitable<Result<R>> post_signed(std::string_view path, kit::Body params,
                                                  kit::OperationLabels labels) const {
        labels.operation = vx_core::client::rest::common::Operation::secret(labels.operation.name());
        co_return co_await kit::post_reply<R>(rest_client_, public_uri(path), signed_body(std::move(params)),
                                              std::move(labels));
    }

    // POST of the cancel path with "symbol" and either "order_id" or
    // "order_link_id" in the signed body; "Symbol is required!" without a pair.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        std::string_view path, ent::order::CancelOrderRequest request) const;

    // GET of the open-order path: "symbol" from the pair, and "page", "order",
    // "limit", "orderId", "orderLinkId" and "order_status" copied from the
    // extra parameters with their values unchanged, the two ids under
    // Zoomex's names "order_id" and "order_link_id" (without "order_status",
    // the open statuses kOpenStatuses); everything else is dropped.
    static kit::Query open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                        const std::optional<ent::order::ExtraParams>& params);

    template <typename Data, typename ReduceOnlyOf>
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<Data>>>> get_open_orders(
        std::string_view path, std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params,
        ReduceOnlyOf reduce_only_of) const {
        kit::Query query = open_orders_query(symbol, params);
        auto labels_ = labels("get_open_orders", "Get order");
        auto reply = co_await kit::send_query_reply<models::Response<models::GetOrderResult<Data>>>(
            rest_client_, HTTPMethod::Get, signed_uri(path, query), labels_);
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        std::vector<ent::order::UnifiedOrder<Data>> out;
        out.reserve(reply->result.data.size());
        for (Data& data : reply->result.data) {
            auto order = unified_order(data);
            order.is_reduce_only = reduce_only_of(data);
            order.orig = std::move(data);
            out.push_back(std::move(order));
        }
        co_return out;
    }

    // GET of the order-list path, every status, with "symbol" and, where
    // the list takes them (`by_id`), "order_id" or "order_link_id", else its
    // longest page (50, newest first): the one order, open or ended, as
    // `progress_of(data)` tells its fill; none when Zoomex lists no such order.
    template <typename Data, typename ProgressOf>
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        std::string_view path, bool by_id, ent::CurrencyPair symbol, ent::order::OrderId order_id,
        ProgressOf progress_of) const {
        const bool by_client = order_id.is_client();
        const std::string& id = order_id.to_string();
        kit::Query query{{"symbol", symbol.symbol()}};
        if (by_id)
            query.emplace(by_client ? "order_link_id" : "order_id", id);
        else
            query.emplace("limit", "50");
        auto labels_ = labels("get_order", "Get order");
        auto reply = co_await kit::send_query_reply<models::Response<models::GetOrderResult<Data>>>(
            rest_client_, HTTPMethod::Get, signed_uri(path, query), labels_);
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        for (const Data& data : reply->result.data) {
            if ((by_client ? data.order_link_id : data.order_id) != id)
                continue;
            auto update = order_update(data, progress_of(data), symbol, exchange_);
            if (!update)
                co_return std::unexpected(std::move(update.error()));
            co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
        }
        co_return std::optional<ent::market::UnifiedOrderUpdate>();
    }

    // GET private/v1/asset/wallet/balance with the signing parameters only:
    // every coin of the wallet, whatever coins were asked for.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance() const;

    // GET public/v1/symbols, unsigned, no query.
    template <typename List>
    boost::asio::awaitable<Result<models::Response<List>>> fetch_symbols() const {
        auto labels_ = labels("get_symbol_info", "Get order");
        co_return co_await kit::send_query_reply<models::Response<List>>(rest_client_, HTTPMethod::Get,
                                                                          public_uri("/public/v1/symbols"), labels_);
    }

    // A placement answer as a unified order; the record stays whole in orig.
    template <typename Record>
    ent::order::UnifiedOrder<Record> unified_order(const Record& record) const {
        ent::order::UnifiedOrder<Record> order;
        order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
        order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
        order.symbol = record.symbol;
        order.price = record.price;
        order.quantity = record.qty;
        order.order_type = record.order_type;
        order.side = record.side;
        order.time_in_force = record.time_in_force;
        order.exchange = exchange_;
        return order;
    }

    // "ZoomexLinear does not support replace_order" and the like.
    vx_core::utils::Error unsupported(std::string_view operation) const;
    // "zoomex_linear API does not support get open positions yet!"
    vx_core::utils::Error positions_refusal() const;

    // "Client { rest_client: .., base_url: .., client_id: .., api_key: <hidden>,
    // recv_window: 1500, rkey: <hidden>" and the caller's tail.
    std::string debug_string(std::string_view tail) const;

    const RestClient& rest_client() const noexcept { return rest_client_; }
    const std::string& base_url() const noexcept { return base_url_; }
    const std::string& client_id() const noexcept { return client_id_; }
    ent::Exchange exchange() const noexcept { return exchange_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }

private:
    RestCore(RestClient rest_client, std::string base_url, std::string client_id, std::string api_key,
             std::uint64_t recv_window, kit::HmacSha256Key rkey, ent::Exchange exchange, std::string_view log_target,
             Clock clock);

    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    std::string api_key_;
    std::uint64_t recv_window_;
    kit::HmacSha256Key rkey_;
    ent::Exchange exchange_;
    std::string_view log_target_;
    Clock clock_;
};

} // namespace vx_exchanges::zoomex::rest

namespace vx_exchanges::zoomex::rest {

// The venue operations both clients answer alike, over their market's
// paths and open-order record; a client adds its placement, its symbol
// information and its debug text. `reduce_only_of(data)` is the market's
// reduce-only flag of an open order (none where the record has none), and
// `progress_of(data)` what the record tells of its fill and times.
template <typename Derived, typename OpenOrder>
class ClientBase : public kit::UnifiedRestAdapter<Derived>, public kit::OrderStateSource {
public:
    struct Paths {
        std::string_view cancel; // "/private/v1/order/cancel/usdt"
        std::string_view list;   // "/private/v1/order/list/usdt"
        bool list_takes_ids;     // the list filters by "order_id" and "order_link_id"
    };

    ClientBase(RestCore core, Paths paths) : core_(std::move(core)), paths_(paths) {}

    boost::asio::awaitable<std::string> base_url() const override { co_return core_.base_url(); }
    std::string client_id() const override { return core_.client_id(); }
    ent::Exchange exchange() const override { return core_.exchange(); }

    template <typename Record>
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<Record>>> refuse_replace() const {
        co_return std::unexpected(core_.unsupported("replace_order"));
    }
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        co_return co_await core_.cancel_order(paths_.cancel, std::move(request));
    }
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest) const {
        co_return std::unexpected(core_.unsupported("cancel_all_orders"));
    }
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<OpenOrder>>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        co_return co_await core_.get_open_orders<OpenOrder>(paths_.list, std::move(symbol), std::move(params),
                                                            &Derived::reduce_only_of);
    }
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
        co_return std::unexpected(core_.positions_refusal());
    }
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
        co_return co_await core_.get_account_balance();
    }
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair, std::optional<ent::order::ExtraParams>) const {
        co_return std::unexpected(core_.unsupported("get_order_book_snapshot"));
    }
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override {
        co_return co_await core_.order_state<OpenOrder>(paths_.list, paths_.list_takes_ids, std::move(symbol),
                                                        std::move(order_id), &Derived::progress_of);
    }

    const RestCore& core() const noexcept { return core_; }

protected:
    RestCore core_;
    Paths paths_;
};

} // namespace vx_exchanges::zoomex::rest
