#include "kucoin/common/rest.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::kucoin::rest {

std::pair<std::string, RestClient> signed_client(API api, ent::Exchange exchange, const RestConfig& config,
                                                 RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(api);
    // Checked where the client is built (build_parts, the streams' connect).
    std::string version =
        headers_builder::key_version(config.api_key_version).value_or(std::string(headers_builder::kDefaultKeyVersion));
    headers_builder::HeadersBuilderKucoin signer(api, config.api_key, config.api_secret, config.api_passphrase,
                                                 std::move(version));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerKucoin>(
                        client_id, exchange, false, error::ErrorHandlerKucoin{}),
                    std::move(signer), limits);
    return {std::move(client_id), std::move(rest)};
}

std::string client_oid(const ent::order::OrderRequest& request) {
    if (request.client_order_id)
        return request.client_order_id->value;
    thread_local boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

std::string number_text(double value) { return vx_core::utils::display_float(value); }

Result<std::string> flag_text(std::string_view key, const std::string& value) {
    auto flag = kit::parse_bool(value);
    if (!flag)
        return std::unexpected(vx_core::utils::Error(
            fmt::format("Unable to parse {} value: {}, error: ParseBoolError", key, kit::quoted(value))));
    return std::string(*flag ? "true" : "false");
}

} // namespace vx_exchanges::kucoin::rest
