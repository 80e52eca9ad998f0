/*
 * Prints JSON errors, adding line and column only when line_ is not 0, the mark of no position.
 */
#include "vx_core/json/error.hpp"

namespace vx_core::json {

std::string Error::to_string() const {
    if (line_ == 0)
        return message_;
    return fmt::format("{} at line {} column {}", message_, line_, column_);
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << error.to_string();
}

} // namespace vx_core::json
