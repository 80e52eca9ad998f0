#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "vxapi_management/protos.hpp"

namespace vxapi_test {

// A stored secret with the given id, "type" value and "data" struct members
// (all strings); type or data left out when empty.
inline vx::management::models::SecretWithValue stored_secret(
    const std::string& id, const std::string& type,
    std::initializer_list<std::pair<const char*, const char*>> data) {
    vx::management::models::SecretWithValue secret;
    secret.mutable_secret()->set_id(id);
    secret.mutable_secret()->set_name("name of " + id);
    if (!type.empty())
        (*secret.mutable_values())["type"].set_string_value(type);
    if (data.size() > 0) {
        auto& fields = *(*secret.mutable_values())["data"].mutable_struct_value()->mutable_fields();
        for (const auto& [key, value] : data)
            fields[key].set_string_value(value);
    }
    return secret;
}

} // namespace vxapi_test
