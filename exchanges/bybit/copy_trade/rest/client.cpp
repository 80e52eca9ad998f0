#include "bybit/copy_trade/rest/client.hpp"

#include <utility>

#include <fmt/format.h>


namespace vx_exchanges::bybit::copy_trade::rest::client {

namespace {

constexpr std::string_view kSymbolListPath = "/contract/v3/public/copytrading/symbol/list";
constexpr v5::Market kMarket{API::V3, "", ent::Exchange::BybitCopyTrade, kLogTarget, kDefaultRecvWindow};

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

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return v5::create_client<Client, models::GetFuturesSymbolResult>(
        kMarket, std::move(config), limits,
        [](std::string_view base, const v5::RestClient& rest) {
            return client::get_symbol_info(base, rest, std::nullopt, std::nullopt);
        },
        [](const models::GetFuturesSymbolData& data) { return data.symbol; });
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

boost::asio::awaitable<Result<v5::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return v5::symbol_info_from(kMarket, unified_symbol_info_, symbol, std::nullopt);
}

} // namespace vx_exchanges::bybit::copy_trade::rest::client
