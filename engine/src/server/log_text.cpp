#include "log_text.hpp"

#include <fmt/format.h>

#include "vx_core/log/log.hpp"

namespace zorvane::server::detail {

std::string log_text(std::string_view value, std::size_t limit) {
    std::string_view shown = value.substr(0, limit);
    if (shown.size() < value.size())
        while (!shown.empty() && (static_cast<unsigned char>(value[shown.size()]) & 0xC0) == 0x80)
            shown.remove_suffix(1);
    std::string out;
    out.reserve(shown.size() + 16);
    // C1 controls (U+0080 to U+009F, two bytes in UTF-8) are escaped here; the
    // rest is the log's own escaping.
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const auto lead = static_cast<unsigned char>(shown[i]);
        const auto next = static_cast<unsigned char>(shown[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += vx_core::log::escape_debug(shown.substr(start, i - start));
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", next);
            start = i + 2;
            ++i;
        }
    }
    out += vx_core::log::escape_debug(shown.substr(start));
    if (shown.size() < value.size())
        fmt::format_to(std::back_inserter(out), "... ({} bytes in all)", value.size());
    return out;
}

} // namespace zorvane::server::detail
