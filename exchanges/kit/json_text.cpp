#include "kit/json_text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::kit {

std::string json_error_debug(const vx_core::json::Error& error) {
    return fmt::format("Error({}, line: {}, column: {})", vx_core::utils::debug_text(error.message()), error.line(),
                       error.column());
}

std::expected<boost::json::value, vx_core::json::Error> parse_json_value(std::string_view text) {
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(text, ec);
    if (ec)
        return std::unexpected(vx_core::json::Error(ec.message()));
    return value;
}

void sort_members(boost::json::value& value) {
    if (auto* array = value.if_array()) {
        for (auto& item : *array)
            sort_members(item);
        return;
    }
    auto* object = value.if_object();
    if (object == nullptr)
        return;
    std::vector<std::pair<std::string, boost::json::value>> members;
    members.reserve(object->size());
    for (auto& member : *object) {
        sort_members(member.value());
        members.emplace_back(std::string(member.key()), std::move(member.value()));
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    object->clear();
    for (auto& [key, item] : members)
        object->emplace(key, std::move(item));
}

} // namespace vx_exchanges::kit
