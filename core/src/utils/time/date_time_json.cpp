#include "vx_core/utils/time/date_time_json.hpp"

namespace vx_core::json {

bool Codec<utils::time::UtcDateTime>::read(Reader& r, utils::time::UtcDateTime& out) {
    std::string_view text;
    if (!r.read_str(text, "a formatted date and time string or a unix timestamp"))
        return false;
    const auto parsed = utils::time::parse_rfc3339(text);
    if (!parsed)
        return r.fail_here("input contains invalid characters");
    out = *parsed;
    return true;
}

void Codec<utils::time::UtcDateTime>::write(Writer& w, utils::time::UtcDateTime value) {
    w.string(utils::time::to_rfc3339(value));
}

} // namespace vx_core::json
