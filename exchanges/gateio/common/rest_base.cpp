#include "gateio/common/rest_base.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "kit/request_uri.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::gateio::rest {

Result<Connection> connect(API api, ent::Exchange market, error::ErrorHandlerGateIo handler, RestConfig& config,
                           RequestLimits limits, bool decimal_sizes) {
    std::string client_id = config.client_name ? *config.client_name : to_string(api);
    headers_builder::HeadersBuilderGateIo signer(api, std::move(config.api_key), std::move(config.api_secret),
                                                 config.recv_window.value_or(kDefaultRecvWindow));
    if (decimal_sizes)
        signer.ask_decimal_sizes();
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerGateIo>(
                        client_id, market, false, handler),
                    std::move(signer), limits);
    const auto host = base_url(api, config.environment, Mode::Rest);
    if (!host)
        return std::unexpected(host.error());
    const auto cross_margin_host = base_url(API::Spot, config.environment, Mode::Rest);
    if (!cross_margin_host)
        return std::unexpected(cross_margin_host.error());
    auto key = get_cache_key(api, config.environment, Mode::Rest, market, "symbol_info");
    if (!key)
        return std::unexpected(std::move(key.error()));
    return Connection{std::move(rest), std::string(*host), std::string(*cross_margin_host), std::move(client_id),
                      std::move(*key)};
}

std::string client_debug_string(const RestClient& rest_client, std::string_view base_url,
                                std::string_view cross_margin_base_url, std::string_view client_id,
                                std::size_t symbols, std::size_t unified_symbols) {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, get_cross_margin_base_url: {}, client_id: {}, "
                       "symbol_info: {{..{} symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client),
                       vx_core::utils::debug_text(base_url), vx_core::utils::debug_text(cross_margin_base_url),
                       vx_core::utils::debug_text(client_id), symbols, unified_symbols);
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> cross_margin_balances(
    const RestClient& rest_client, std::string host, ent::Exchange market, std::string_view log_target) {
    kit::OperationLabels labels{"get_account_balance", "Get wallet balance", log_target, "Unable to parse order: "};
    auto reply = co_await kit::get_reply<spot::rest::models::BalanceResultResponse>(
        rest_client, build_uri(host, kCrossAccountPath), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return spot::rest::models::into_unified(*reply, market);
}

boost::asio::awaitable<Result<bool>> classic_account(const RestClient& rest_client, std::string host,
                                                     std::string_view log_target) {
    kit::OperationLabels labels{"get_unified_mode", "Get unified account mode", log_target,
                                "Unable to parse unified account mode: "};
    auto reply = co_await kit::get_reply<spot::rest::models::UnifiedModeSet>(
        rest_client, build_uri(host, "/api/v4/unified/unified_mode"), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return reply->mode == "classic";
}

double decimal_text(std::string_view text) {
    double value = 0.0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() ? value
                                                                      : std::numeric_limits<double>::quiet_NaN();
}

std::uint64_t millis_of(double seconds) {
    const double millis = std::round(seconds * 1000.0);
    return millis >= 0.0 && millis < 9.2e18 ? static_cast<std::uint64_t>(millis) : 0;
}

std::string pushed_finish(std::string_view status, double size, double left,
                          const std::optional<std::string>& finish_as) {
    if (status == "open")
        return left == size ? "_new" : "_update";
    return finish_as.value_or("");
}

bool order_not_found(const vx_core::utils::Error& error) {
    const auto* refusal = error.downcast<vx_core::domain::exchanges::common::ExchangeError>();
    return refusal != nullptr && error::label_of(*refusal) == "ORDER_NOT_FOUND";
}

std::string path_segment(std::string_view id) { return kit::path_with_segment("/", id); }

double whole_count(double ratio) { return std::trunc(ratio * (1.0 + 1e-9)); }

Result<double> contract_count(double quantity, double multiplier, double size_min, double size_max, double step) {
    const double unit = multiplier * step;
    // Written so that NaN is refused as well.
    if (!(quantity >= unit * (1.0 - 1e-9)))
        return std::unexpected(vx_core::utils::Error(
            fmt::format("The quantity is invalid: {}, quantity must be greater: {}", vx_core::utils::debug_text(quantity),
                        vx_core::utils::debug_text(unit))));
    const double steps = whole_count(quantity / unit);
    const int places = static_cast<int>(vx_core::utils::precision::get_decimal_place(step));
    // Back to the step's places: 3 x 0.1 is 0.30000000000000004 in doubles.
    const double contracts = step == 1.0 ? steps : std::round(steps * step * std::pow(10.0, places)) /
                                                        std::pow(10.0, places);
    if (!(size_min * (1.0 - 1e-9) <= contracts && contracts <= size_max * (1.0 + 1e-9)))
        return std::unexpected(vx_core::utils::Error(
            fmt::format("The quote amount is invalid: {}, quote amount must be greater: {}",
                        vx_core::utils::debug_text(contracts), vx_core::utils::debug_text(size_min))));
    return contracts;
}

std::string size_text(double contracts, double step) {
    const int places = static_cast<int>(vx_core::utils::precision::get_decimal_place(step));
    std::string text = fmt::format("{:.{}f}", contracts, places);
    // "3", not "3.0": the text of the number, as Gate.io writes its sizes.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

Result<std::string> client_text(const ent::order::ClientOrderId& id) {
    constexpr std::string_view kPrefix = "t-";
    constexpr std::size_t kLongest = 28;
    const std::string_view text = id.value;
    const std::string_view own = text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : std::string_view();
    const bool allowed = std::all_of(own.begin(), own.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
    });
    if (!text.starts_with(kPrefix) || own.empty() || own.size() > kLongest || !allowed)
        return std::unexpected(vx_core::utils::Error(fmt::format(
            "client_order_id {}: Gate.io takes a client order id prefixed with \"t-\" and at most 28 bytes after "
            "it, of 0-9, A-Z, a-z, \"_\", \"-\" and \".\"",
            vx_core::utils::debug_text(text))));
    return std::string(text);
}

std::string order_tif(const ent::order::OrderRequest& request) {
    // Gate.io's market orders take only ioc and fok.
    if (request.order_type.kind() == ent::order::OrderType::Kind::Market)
        return request.time_in_force == ent::order::TimeInForce::FOK ? "fok" : "ioc";
    if (request.post_only)
        return "poc";
    std::string text(ent::order::to_string(request.time_in_force));
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace vx_exchanges::gateio::rest
