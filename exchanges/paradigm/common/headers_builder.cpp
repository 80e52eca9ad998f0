#include "paradigm/common/headers_builder.hpp"

#include "kit/base64.hpp"

namespace vx_exchanges::paradigm::headers_builder {

std::expected<HeaderBuilderParadigm, vx_core::utils::Error> HeaderBuilderParadigm::make(std::string api_key,
                                                                                      std::string_view api_secret,
                                                                                      Clock clock) {
    auto bytes = kit::base64_decode(api_secret);
    if (!bytes)
        return std::unexpected(
            vx_core::utils::Error("The Paradigm API secret is not valid Base64: " + bytes.error()));
    kit::HmacSha256Key key(*bytes);
    std::fill(bytes->begin(), bytes->end(), '\0');
    return HeaderBuilderParadigm(std::move(api_key), std::move(key), clock);
}

std::string HeaderBuilderParadigm::signing_text(std::string_view timestamp, HTTPMethod method,
                                                const vx_core::client::Uri& uri, std::string_view body) {
    const bool signs_body = method == HTTPMethod::Post || method == HTTPMethod::Put || method == HTTPMethod::Patch;
    std::string text(timestamp);
    text.push_back('\n');
    text.append(vx_core::client::rest::common::to_string(method));
    text.push_back('\n');
    text.append(uri.path().empty() ? std::string_view("/") : uri.path());
    if (!uri.query().empty())
        text.append("?").append(uri.query());
    text.push_back('\n');
    if (signs_body)
        text.append(body);
    return text;
}

std::vector<Header> HeaderBuilderParadigm::headers_for(HTTPMethod method, const vx_core::client::Uri& uri,
                                                       std::string_view body, std::uint64_t timestamp) const {
    const std::string stamp = std::to_string(timestamp);
    return {Header{"Paradigm-API-Timestamp", stamp}, Header{"Paradigm-API-Signature", sign(signing_text(stamp, method, uri, body))},
            Header{"Authorization", "Bearer " + api_key_}, Header{"Content-Type", "application/json"}};
}

std::string debug_string(const HeaderBuilderParadigm&) {
    return "HeaderBuilderParadigm { api_key: <hidden>, key: <hidden> }";
}

} // namespace vx_exchanges::paradigm::headers_builder
