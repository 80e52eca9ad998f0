#pragma once

// The error of a JSON read or write: a message and the line and column at
// which the reader stopped. Its text is "{message} at line {line} column
// {column}", or the bare message when no position is known (line 0), which
// happens for faults found after the whole value was read, such as an
// untagged value that matched no alternative at the top level.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace vx_core::json {

class Error {
public:
    Error() = default;
    explicit Error(std::string message, std::size_t line = 0, std::size_t column = 0)
        : message_(std::move(message)), line_(line), column_(column) {}

    const std::string& message() const noexcept { return message_; }
    // One-based; 0 when the position is unknown.
    std::size_t line() const noexcept { return line_; }
    // Bytes since the start of the line (the last one consumed); 0 at a line start.
    std::size_t column() const noexcept { return column_; }
    bool has_position() const noexcept { return line_ != 0; }

    std::string to_string() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Error& error);

} // namespace vx_core::json

template <>
struct fmt::formatter<vx_core::json::Error> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vx_core::json::Error& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.to_string(), ctx);
    }
};
