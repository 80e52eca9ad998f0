#include "gateio/option/rest/client.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gateio/option/ws/private/models.hpp"
#include "kit/convert_each.hpp"
#include "kit/option_symbol.hpp"
#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::gateio::option::rest::client {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;
using HTTPMethod = gateio::rest::HTTPMethod;
namespace pushes = gateio::option::ws::private_::models;

// Both underlyings, one after the other, joined in that order.
boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> fetch_contracts(const std::string& host,
                                                                                     const RestClient& rest) {
    std::vector<models::SymbolInfoResult> all;
    for (const std::string_view underlying : kUnderlyings) {
        const auto split = underlying.find('_');
        ent::CurrencyPair pair(std::string(underlying.substr(0, split)), std::string(underlying.substr(split + 1)));
        auto list = co_await get_symbol_info(host, rest, std::move(pair), std::nullopt);
        if (!list)
            co_return std::unexpected(std::move(list.error()));
        all.insert(all.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    }
    co_return all;
}

// A listed order as the "options.orders" stream pushes it.
pushes::ExecutionReport pushed(const models::OptionOrder& record) {
    pushes::ExecutionReport report;
    report.contract = record.contract;
    report.create_time = gateio::rest::millis_of(record.create_time) / 1000;
    report.fill_price = record.fill_price;
    report.finish_as = gateio::rest::pushed_finish(record.order_status, record.size, static_cast<double>(record.left),
                                                   record.finish_as);
    report.id = record.id;
    report.is_reduce_only = record.is_reduce_only;
    report.left = static_cast<double>(record.left);
    report.price = record.price;
    report.size = record.size;
    report.status = record.order_status;
    report.text = record.text;
    report.time_in_force = record.tif;
    report.time_ms = gateio::rest::millis_of(record.finish_time.value_or(record.create_time));
    return report;
}

} // namespace

Result<std::string> option_contract_name(const ent::CurrencyPair& pair,
                                         const std::optional<ent::order::ExtraParams>& params) {
    const kit::OptionParts option = kit::option_parts(params, ent::Exchange::GateIoOption);
    if (option.date_given && option.date.empty())
        return std::unexpected(Error(fmt::format("Invalid option_delivery_date: {}, expected epoch milliseconds",
                                                 kit::quoted(params->at("option_delivery_date")))));
    return fmt::format("{}_{}-{}-{}-{}", pair.base, pair.quote, option.date, option.strike, option.letter);
}

// GET /options/contracts
// https://www.gate.io/docs/developers/apiv4/en/#list-all-the-contracts-with-specified-underlying-and-expiration-time
boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> get_symbol_info(
    std::string base_url, const RestClient& rest_client, std::optional<ent::CurrencyPair> pair,
    std::optional<ent::order::ExtraParams>) {
    kit::Query query;
    if (pair)
        query["underlying"] = pair->symbol_by_exchange(ent::Exchange::GateIoOption);
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", kLogTarget, "Unable to parse order: "};
    auto list = co_await kit::get_reply<std::vector<models::SymbolInfoResult>>(
        rest_client, gateio::build_uri(base_url, kContractsPath, query), labels);
    co_return list;
}

Client::Client(gateio::rest::Connection connection,
               std::unordered_map<std::string, models::SymbolInfoResult> symbol_info,
               SymbolInfoMap unified_symbol_info)
    : rest_client_(std::move(connection.rest_client)),
      base_url_(std::move(connection.base_url)),
      cross_margin_base_url_(std::move(connection.cross_margin_base_url)),
      client_id_(std::move(connection.client_id)),
      symbol_info_(std::move(symbol_info)),
      unified_symbol_info_(std::move(unified_symbol_info)) {}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    // The options labels are the spot ones.
    auto connection = gateio::rest::connect(API::Option, ent::Exchange::GateIoOption, error::ErrorHandlerGateIo{},
                                            config, limits);
    if (!connection)
        co_return std::unexpected(std::move(connection.error()));
    const RestClient& rest = connection->rest_client;
    const std::string& host = connection->base_url;
    auto list = co_await kit::cached_symbol_list<std::vector<models::SymbolInfoResult>>(
        std::move(config.cache), connection->cache_key, [&] { return fetch_contracts(host, rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    SymbolInfoMap unified;
    unified.reserve(list->size());
    for (const models::SymbolInfoResult& contract : *list) {
        auto info = models::into_unified(contract);
        if (!info)
            co_return std::unexpected(Error("Failed to convert into UnifiedSymbolInfo"));
        unified.insert_or_assign(contract.name, std::move(*info));
    }
    auto symbol_info =
        kit::index_records(std::move(*list), [](const models::SymbolInfoResult& contract) { return contract.name; });
    co_return std::unique_ptr<Client>(new Client(std::move(*connection), std::move(symbol_info), std::move(unified)));
}

std::string Client::debug_string() const {
    return gateio::rest::client_debug_string(rest_client_, base_url_, cross_margin_base_url_, client_id_,
                                             symbol_info_.size(), unified_symbol_info_.size());
}

boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> Client::get_native_symbol_info(
    std::optional<ent::CurrencyPair> pair, std::optional<ent::order::ExtraParams> params) const {
    return client::get_symbol_info(base_url_, rest_client_, std::move(pair), std::move(params));
}

boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> Client::get_listed_contracts() const {
    return fetch_contracts(base_url_, rest_client_);
}

boost::asio::awaitable<Result<SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    if (!symbol)
        co_return unified_symbol_info_;
    auto name = option_contract_name(*symbol, params);
    if (!name)
        co_return std::unexpected(std::move(name.error()));
    const auto found = unified_symbol_info_.find(*name);
    if (found == unified_symbol_info_.end())
        co_return std::unexpected(Error(fmt::format("Unable to find symbol info for {}", *name)));
    co_return SymbolInfoMap{{found->first, found->second}};
}

boost::asio::awaitable<Result<std::uint64_t>> Client::account_user_id() const {
    auto account = co_await kit::get_reply<models::OptionsAccount>(
        rest_client_, gateio::build_uri(base_url_, kAccountsPath), labels("get_account", "Get options account"));
    if (!account)
        co_return std::unexpected(std::move(account.error()));
    co_return account->user;
}

// GET /options/order_book
// https://www.gate.io/docs/developers/apiv4/en/#options-order-book
boost::asio::awaitable<Result<models::OrderBookSnapshot>> Client::order_book(std::string contract,
                                                                            std::uint32_t limit) const {
    kit::Query query;
    query["contract"] = std::move(contract);
    query["limit"] = std::to_string(limit);
    query["with_id"] = "true";
    kit::OperationLabels labels{"order_book", "Get Order Book", kLogTarget, "Unable to parse order book: "};
    auto book = co_await kit::get_reply<models::OrderBookSnapshot>(
        rest_client_, gateio::build_uri(base_url_, kOrderBookPath, query), labels);
    co_return book;
}

// POST /options/orders
// https://www.gate.io/docs/developers/apiv4/en/#create-an-options-order
Result<kit::Body> Client::order_body(const ent::order::OrderRequest& request) const {
    auto name = option_contract_name(request.currency_pair, request.extra_params);
    if (!name)
        return std::unexpected(std::move(name.error()));
    const auto found = symbol_info_.find(*name);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    const models::SymbolInfoResult& contract = found->second;
    const auto contracts = gateio::rest::contract_count(request.quantity, contract.multiplier,
                                                        static_cast<double>(contract.order_size_min),
                                                        static_cast<double>(contract.order_size_max));
    if (!contracts)
        return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    kit::Body body;
    body["contract"] = *name;
    // Gate.io reads the size as a whole number of contracts and the price as text.
    body["size"] = static_cast<std::int64_t>(sell ? -*contracts : *contracts);
    body["price"] = request.order_type.kind() == Kind::Limit ? vx_core::utils::display_float(request.price)
                                                             : std::string("0");
    body["tif"] = gateio::rest::order_tif(request);
    body["reduce_only"] = request.reduce_only;
    if (request.reduce_only)
        body["close"] = false;
    if (request.client_order_id) {
        auto text = gateio::rest::client_text(*request.client_order_id);
        if (!text)
            return std::unexpected(std::move(text.error()));
        body["text"] = std::move(*text);
    }
    return body;
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto reply = co_await kit::post_reply<models::CreateOrderResult>(
        rest_client_, gateio::build_uri(base_url_, kOrdersPath), std::move(*body),
        labels("place_order", kit::place_order_description(request)));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), ent::Exchange::GateIoOption, unified_symbol_info_);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest) const {
    co_return std::unexpected(kit::unsupported(ent::Exchange::GateIoOption, "replace_order"));
}

// DELETE /options/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#cancel-a-single-order-3
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    const std::string path = std::string(kOrdersPath) + gateio::rest::path_segment(request.order_id.to_string());
    auto reply = co_await kit::send_query_reply<models::CancelOrderResult>(
        rest_client_, HTTPMethod::Delete, gateio::build_uri(base_url_, path), labels("cancel_order", "Cancel order"));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), ent::Exchange::GateIoOption, unified_symbol_info_);
}

Result<kit::Query> Client::contract_query(const ent::CurrencyPair& pair,
                                          const std::optional<ent::order::ExtraParams>& params,
                                          std::initializer_list<std::string_view> keys) const {
    auto name = option_contract_name(pair, params);
    if (!name)
        return std::unexpected(std::move(name.error()));
    kit::Query query{{"contract", std::move(*name)}};
    if (params) {
        for (const std::string_view key : keys) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query[std::string(key)] = it->second;
        }
    }
    return query;
}

// DELETE /options/orders
// https://www.gate.io/docs/developers/apiv4/en/#cancel-all-orders-with-open-status-2
boost::asio::awaitable<Result<void>> Client::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    auto query = contract_query(request.currency_pair, request.extra_params, {"side", "underlying"});
    if (!query)
        co_return std::unexpected(std::move(query.error()));
    // Whatever a reply that passed the error check says, it is not read.
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete,
                                              gateio::build_uri(base_url_, kOrdersPath, *query),
                                              labels("cancel_all_orders", "Cancel all order"));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /options/orders
// https://www.gate.io/docs/developers/apiv4/en/#list-options-orders
boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    if (!symbol)
        co_return std::unexpected(Error("Symbol is required!"));
    auto query = contract_query(*symbol, params, {"to", "from", "limit", "offset", "underlying"});
    if (!query)
        co_return std::unexpected(std::move(query.error()));
    (*query)["status"] = "open";
    auto reply = co_await kit::get_reply<std::vector<models::GetOrderResult>>(
        rest_client_, gateio::build_uri(base_url_, kOrdersPath, *query), labels("get_open_orders", "Get all open order"));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kit::convert_each(std::move(*reply), [this](models::GetOrderResult&& record) {
        return models::into_unified(std::move(record), ent::Exchange::GateIoOption, unified_symbol_info_);
    });
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> Client::order_state(
    ent::CurrencyPair symbol, ent::order::OrderId order_id) const {
    std::optional<models::OptionOrder> found;
    if (order_id.is_exchange()) {
        const std::string path = std::string(kOrdersPath) + gateio::rest::path_segment(order_id.to_string());
        auto reply = co_await kit::get_reply<models::OptionOrder>(rest_client_, gateio::build_uri(base_url_, path),
                                                                 labels("get_order", "Get order"));
        if (!reply && !gateio::rest::order_not_found(reply.error()))
            co_return std::unexpected(std::move(reply.error()));
        if (reply)
            found = std::move(*reply);
    } else {
        for (const std::string_view status : {"open", "finished"}) {
            kit::Query query{{"contract", symbol.base + "_" + symbol.quote}, {"status", std::string(status)},
                             {"limit", std::string(gateio::rest::kRecentOrders)}};
            auto listed = co_await kit::get_reply<std::vector<models::OptionOrder>>(
                rest_client_, gateio::build_uri(base_url_, kOrdersPath, query), labels("get_order", "Get orders"));
            if (!listed)
                co_return std::unexpected(std::move(listed.error()));
            for (models::OptionOrder& order : *listed) {
                if (order.text == order_id.to_string() && !found)
                    found = std::move(order);
            }
            if (found)
                break;
        }
    }
    if (!found)
        co_return std::optional<ent::market::UnifiedOrderUpdate>();
    auto update = pushes::into_unified(pushed(*found), ent::Exchange::GateIoOption, unified_symbol_info_);
    if (!update)
        co_return std::unexpected(std::move(update.error()));
    co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
}

// GET /options/positions
// https://www.gate.io/docs/developers/apiv4/en/#list-user-s-positions-of-specified-underlying
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    auto reply = co_await kit::get_reply<std::vector<models::Position>>(
        rest_client_, gateio::build_uri(base_url_, kPositionsPath), labels("get_open_positions", "Get open positions"));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kit::convert_each(std::move(*reply), [this](models::Position&& record) {
        return models::into_unified(record, ent::Exchange::GateIoOption, symbol_info_);
    });
}

// The unified account, or GET /options/accounts for an account in classic mode.
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> Client::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    auto own = [this]() -> boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> {
        auto account = co_await kit::get_reply<models::OptionsAccount>(
            rest_client_, gateio::build_uri(base_url_, kAccountsPath),
            labels("get_account_balance", "Get wallet balance"));
        if (!account)
            co_return std::unexpected(std::move(account.error()));
        co_return std::vector<ent::balance::UnifiedBalance>{models::into_unified(*account)};
    };
    auto balances = co_await gateio::rest::wallet_by_mode(rest_client_, cross_margin_base_url_,
                                                          ent::Exchange::GateIoOption, kLogTarget, own);
    co_return balances;
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> Client::get_order_book_snapshot(
    ent::CurrencyPair, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(kit::unsupported(ent::Exchange::GateIoOption, "get_order_book_snapshot"));
}

} // namespace vx_exchanges::gateio::option::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::gateio::option::rest::client::Client>;
