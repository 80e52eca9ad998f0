/*
 * Wraps text in double quotes after log::escape_debug has escaped it, reserving two more bytes for
 * the quotes.
 */
#include "vx_core/utils/debug_text.hpp"

#include "vx_core/log/log.hpp"

namespace vx_core::utils {

std::string debug_text(std::string_view text) {
    const std::string escaped = log::escape_debug(text);
    std::string out;
    out.reserve(escaped.size() + 2);
    out += '"';
    out += escaped;
    out += '"';
    return out;
}

} // namespace vx_core::utils
