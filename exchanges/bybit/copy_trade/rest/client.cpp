#include "bybit/copy_trade/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "kit/symbol_cache.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::client {

namespace {

constexpr std::string_view kSymbolListPath = "/contract/v3/public/copytrading/symbol/list";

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

Client::Client(v5::RestClient rest_client, std::string base_url, std::string client_id,
               std::unordered_map<std::string, models::GetFuturesSymbolData> symbol_info,
               v5::SymbolInfoMap unified_symbol_info)
    : rest_client_(std::move(rest_client)),
      base_url_(std::move(base_url)),
      client_id_(std::move(client_id)),
      symbol_info_(std::move(symbol_info)),
      unified_symbol_info_(std::move(unified_symbol_info)) {}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(API::V3);
    headers_builder::HeadersBuilderBybit signer(API::V3, std::move(config.api_key), std::move(config.api_secret),
                                                config.recv_window.value_or(kDefaultRecvWindow));
    v5::RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerBybit>(
                            client_id, ent::Exchange::BybitCopyTrade, false),
                        std::move(signer), limits);
    const auto host = bybit::base_url(API::V3, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(host.error());
    std::string base(*host);
    auto key = get_cache_key(API::V3, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto list = co_await kit::cached_symbol_list<models::GetFuturesSymbolResult>(
        std::move(config.cache), std::move(*key),
        [&] { return client::get_symbol_info(base, rest, std::nullopt, std::nullopt); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = models::into_unified(*list);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto records = kit::index_records(std::move(list->list),
                                      [](const models::GetFuturesSymbolData& data) { return data.symbol; });
    co_return std::make_unique<Client>(std::move(rest), std::move(base), std::move(client_id), std::move(records),
                                       std::move(*unified));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

std::string Client::debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                       "unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       symbol_info_.size(), unified_symbol_info_.size());
}

boost::asio::awaitable<Result<v5::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return v5::symbol_info_from(unified_symbol_info_, symbol);
}

} // namespace vx_exchanges::bybit::copy_trade::rest::client
