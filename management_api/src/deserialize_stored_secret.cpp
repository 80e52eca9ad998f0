#include "vxapi_management_exchange/deserialize_stored_secret.hpp"

#include <fmt/format.h>

#include "vx_core/json/json.hpp"
#include "vxapi_management/json_form.hpp"

namespace vxapi_management_exchange {

std::expected<std::vector<ExchangeCredentials>, vx_core::utils::Error>
deserialize_stored_secret(std::span<const vxapi_management::protos::models::SecretWithValue> secrets) {
    std::vector<ExchangeCredentials> result;
    for (const auto& secret : secrets) {
        const auto& values = secret.values();
        const auto type = values.find("type");
        const auto data = values.find("data");
        if (type == values.end() || data == values.end())
            continue;
        if (type->second.kind_case() != google::protobuf::Value::kStringValue || type->second.string_value() != "exchange")
            continue;

        // The reader's errors name keys only, so its text may be passed on.
        auto credentials =
            vx_core::json::from_str<ExchangeCredentials>(vxapi_management::value_to_json(data->second));
        if (!credentials)
            return std::unexpected(vx_core::utils::Error(
                fmt::format("stored secret `{}` does not hold valid exchange credentials: {}", secret.secret().id(),
                            credentials.error().to_string())));
        result.push_back(std::move(*credentials));
    }
    return result;
}

} // namespace vxapi_management_exchange
