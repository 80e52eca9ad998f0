#include "vx_core/testing/recorded_request.hpp"

#include <algorithm>
#include <cctype>

namespace vx_core::testing {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const auto same = [&](const HttpHeader& header) {
        return std::ranges::equal(header.name, name, [](unsigned char a, unsigned char b) {
            return std::tolower(a) == std::tolower(b);
        });
    };
    if (const auto found = std::ranges::find_if(headers, same); found != headers.end())
        return found->value;
    return std::nullopt;
}

} // namespace vx_core::testing
