#include "kucoin/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kit/signed_text.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::kucoin::headers_builder {

std::expected<std::string, vx_core::utils::Error> key_version(std::string_view given) {
    if (given.empty())
        return std::string(kDefaultKeyVersion);
    if (given == "2" || given == "3")
        return std::string(given);
    return std::unexpected(vx_core::utils::Error(
        fmt::format("api_key_version must be \"2\" or \"3\" (the version KuCoin's API Management page shows "
                    "for the key), got {}",
                    kit::quoted(given))));
}

HeadersBuilderKucoin::HeadersBuilderKucoin(API api, std::string api_key, std::string api_secret,
                                           std::string api_passphrase, std::string version, Clock clock)
    : api_key_(std::move(api_key)), signing_key_(api_secret), version_(std::move(version)), api_(api),
      clock_(clock) {
    passphrase_signature_ = signing_key_.sign_base64(api_passphrase);
    // Neither the secret nor the passphrase is kept in clear.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
    std::fill(api_passphrase.begin(), api_passphrase.end(), '\0');
}

std::vector<Header> HeadersBuilderKucoin::headers_for(HTTPMethod method, std::string_view path,
                                                      std::string_view query, std::string_view body,
                                                      std::uint64_t epoch_millis) const {
    const std::string stamp = std::to_string(epoch_millis);
    const std::string prehash = kit::timestamp_method_path_payload(stamp, method, path, query, body);
    std::vector<Header> headers;
    headers.reserve(6);
    headers.push_back({"KC-API-KEY", api_key_});
    headers.push_back({"KC-API-SIGN", sign(prehash)});
    headers.push_back({"KC-API-TIMESTAMP", stamp});
    headers.push_back({"KC-API-PASSPHRASE", passphrase_signature_});
    headers.push_back({"KC-API-KEY-VERSION", version_});
    headers.push_back({"Content-Type", "application/json"});
    return headers;
}

std::string debug_string(const HeadersBuilderKucoin& builder) {
    return fmt::format(
        "HeadersBuilderKucoin {{ api_key: <hidden>, api_passphrase: <hidden>, signing_key: <hidden>, api: {} }}",
        debug_string(builder.api()));
}

} // namespace vx_exchanges::kucoin::headers_builder
