#include "okx/common/headers_builder.hpp"

#include <algorithm>
#include <ctime>

#include <boost/json/string.hpp>
#include <fmt/format.h>

#include "kit/signed_text.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::okx::headers_builder {

namespace {

using vx_core::utils::Error;

std::expected<Environment, Error> environment_of(const std::optional<HeaderParams>& params) {
    if (!params)
        return std::unexpected(Error("OKX request has no environment to sign for"));
    const auto it = params->find("environment");
    if (it == params->end() || !it->second.is_string())
        return std::unexpected(Error("OKX request has no environment to sign for"));
    const auto environment = vx_core::domain::exchanges::entities::environment_from_name(it->second.get_string());
    if (!environment || vx_core::domain::exchanges::entities::to_string(*environment) != it->second.get_string())
        return std::unexpected(Error(fmt::format("OKX request names an unknown environment: {}",
                                                 vx_core::utils::debug_text(std::string(it->second.get_string())))));
    return *environment;
}

} // namespace

std::optional<HeaderParams> signing_params(Environment environment) {
    return HeaderParams{
        {"environment", boost::json::string(vx_core::domain::exchanges::entities::to_string(environment))}};
}

std::string iso_timestamp(std::uint64_t epoch_millis) {
    const auto seconds = static_cast<std::time_t>(epoch_millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, epoch_millis % 1000);
}

HeadersBuilderOkx::HeadersBuilderOkx(API api, std::string api_key, std::string api_secret, std::string passphrase,
                                     Clock clock)
    : api_key_(std::move(api_key)),
      passphrase_(std::move(passphrase)),
      signing_key_(api_secret),
      api_(api),
      clock_(clock) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::expected<std::vector<Header>, Error> HeadersBuilderOkx::headers_for(HTTPMethod method, std::string_view path,
                                                                         std::string_view query, std::string_view body,
                                                                         const std::optional<HeaderParams>& params,
                                                                         std::uint64_t epoch_millis) const {
    auto environment = environment_of(params);
    if (!environment)
        return std::unexpected(std::move(environment.error()));
    auto simulated = env_to_header_value(*environment);
    if (!simulated)
        return std::unexpected(std::move(simulated.error()));
    std::vector<Header> headers;
    if (api_key_.empty()) {
        // A client without a key (the public streams load their instruments
        // so) asks public routes only: no empty authentication headers.
        headers.push_back({"x-simulated-trading", std::string(*simulated)});
        headers.push_back({"Content-Type", "application/json"});
        return headers;
    }
    const std::string stamp = iso_timestamp(epoch_millis);
    const std::string prehash = kit::timestamp_method_path_payload(stamp, method, path, query, body);
    headers.reserve(6);
    headers.push_back({"OK-ACCESS-KEY", api_key_});
    headers.push_back({"OK-ACCESS-SIGN", sign(prehash)});
    headers.push_back({"OK-ACCESS-TIMESTAMP", stamp});
    headers.push_back({"OK-ACCESS-PASSPHRASE", passphrase_});
    headers.push_back({"x-simulated-trading", std::string(*simulated)});
    headers.push_back({"Content-Type", "application/json"});
    return headers;
}

std::string debug_string(const HeadersBuilderOkx& builder) {
    return fmt::format("HeadersBuilderOkx {{ api_key: <hidden>, passphrase: <hidden>, signing_key: <hidden>, api: {} }}",
                       debug_string(builder.api()));
}

} // namespace vx_exchanges::okx::headers_builder
