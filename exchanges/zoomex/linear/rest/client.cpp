#include "zoomex/linear/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "kit/symbol_cache.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

boost::asio::awaitable<Result<models::Response<std::vector<models::SymbolInfoResult>>>> get_symbol_info(
    std::string_view base_url, const RestClient& rest_client, std::optional<ent::CurrencyPair> /*symbol*/,
    std::optional<ent::order::ExtraParams> /*extra_params*/) {
    kit::OperationLabels labels{"get_symbol_info", "Get order", kLogTarget, "Unable to parse order: "};
    co_return co_await kit::get_reply<models::Response<std::vector<models::SymbolInfoResult>>>(
        rest_client, build_uri(vx_core::client::host_override(base_url), "/public/v1/symbols", std::nullopt),
        std::move(labels));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(API::LinearContract);
    const std::uint64_t recv_window = config.recv_window.value_or(kDefaultRecvWindow);
    kit::HmacSha256Key rkey(config.api_secret);
    std::string api_key = config.api_key;
    headers_builder::HeadersBuilderZoomex signer(API::LinearContract, std::move(config.api_key),
                                                 std::move(config.api_secret), recv_window);
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerZoomex>(
                        client_id, ent::Exchange::ZoomexLinear, false),
                    std::move(signer), limits);
    const auto host = zoomex::base_url(API::LinearContract, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(host.error());
    std::string base(*host);
    auto key = get_cache_key(API::LinearContract, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    // The cache holds the envelope's result alone: the bare list.
    auto list = co_await kit::cached_symbol_list<std::vector<models::SymbolInfoResult>>(
        std::move(config.cache), std::move(*key),
        [&]() -> boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> {
            auto reply = co_await client::get_symbol_info(base, rest, std::nullopt, std::nullopt);
            if (!reply)
                co_return std::unexpected(std::move(reply.error()));
            co_return std::move(reply->result);
        });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = models::into_unified(*list);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto records =
        kit::index_records(std::move(*list), [](const models::SymbolInfoResult& record) { return record.name; });
    co_return std::make_unique<Client>(Parts{std::move(rest), std::move(base), std::move(client_id),
                                             std::move(api_key), recv_window, std::move(rkey), std::move(records),
                                             std::move(*unified)});
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.base_url; }

std::string Client::debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, api_key: {}, recv_window: {}, "
                       "rkey: <hidden>, symbol_info: {{..{} symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(parts_.rest_client),
                       vx_core::utils::debug_text(parts_.base_url), vx_core::utils::debug_text(parts_.client_id),
                       vx_core::utils::debug_text(parts_.api_key), parts_.recv_window, parts_.symbol_info.size(),
                       parts_.unified_symbol_info.size());
}

boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    if (!symbol)
        co_return parts_.unified_symbol_info;
    std::string key = symbol->symbol();
    const auto it = parts_.unified_symbol_info.find(key);
    if (it == parts_.unified_symbol_info.end())
        co_return std::unexpected(vx_core::utils::Error(fmt::format("Unable to find symbol info for {}", key)));
    co_return vx_core::domain::exchanges::SymbolInfoMap{{key, it->second}};
}

} // namespace vx_exchanges::zoomex::linear::rest::client
