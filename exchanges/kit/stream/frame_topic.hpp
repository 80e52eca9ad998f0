#pragma once

// A cheap look at one string member of a venue frame ("topic", "op"), so a
// stream can pass over frames of other topics before reading any of them.

#include <optional>
#include <string_view>

namespace vx_exchanges::kit::stream {

// The value of the first member `"key": "value"` in the text, when the value
// is a string without escapes; none otherwise. Venues put their routing keys
// at the top of a frame, ahead of any nested data.
std::optional<std::string_view> string_member(std::string_view text, std::string_view key) noexcept;

} // namespace vx_exchanges::kit::stream
