#include "kit/json_text.hpp"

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

} // namespace vx_exchanges::kit
