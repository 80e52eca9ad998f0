#include "vx_core/utils/error.hpp"

namespace vx_core::utils {

Error::Error(std::string message) { texts_.push_back(std::move(message)); }

Error::Error(std::shared_ptr<const TypedBase> typed, std::string root_text) : typed_(std::move(typed)) {
    texts_.push_back(std::move(root_text));
}

Error Error::context(std::string message) const& {
    Error copy = *this;
    copy.texts_.push_back(std::move(message));
    return copy;
}

Error Error::context(std::string message) && {
    texts_.push_back(std::move(message));
    return std::move(*this);
}

const std::string& Error::message() const noexcept { return texts_.back(); }

std::vector<std::string> Error::chain() const { return {texts_.rbegin(), texts_.rend()}; }

std::string Error::debug_string() const {
    std::string out = texts_.back();
    if (texts_.size() == 1)
        return out;
    out += "\n\nCaused by:";
    const bool numbered = texts_.size() > 2;
    std::size_t n = 0;
    for (auto it = texts_.rbegin() + 1; it != texts_.rend(); ++it, ++n) {
        out += numbered ? fmt::format("\n    {}: {}", n, *it) : fmt::format("\n    {}", *it);
    }
    return out;
}

} // namespace vx_core::utils
