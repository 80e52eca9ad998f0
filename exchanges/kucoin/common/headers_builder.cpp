#include "kucoin/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kit/signed_text.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::kucoin::headers_builder {

HeadersBuilderKucoin::HeadersBuilderKucoin(API api, std::string api_key, std::string api_secret,
                                           std::string api_passphrase, Clock clock)
    : api_key_(std::move(api_key)), signing_key_(api_secret), api_(api), clock_(clock) {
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
    headers.push_back({"KC-API-KEY-VERSION", "2"});
    headers.push_back({"Content-Type", "application/json"});
    return headers;
}

std::string debug_string(const HeadersBuilderKucoin& builder) {
    return fmt::format(
        "HeadersBuilderKucoin {{ api_key: <hidden>, api_passphrase: <hidden>, signing_key: <hidden>, api: {} }}",
        debug_string(builder.api()));
}

} // namespace vx_exchanges::kucoin::headers_builder
