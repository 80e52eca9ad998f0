#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx_core/log/log.hpp"

namespace vx_core::log {

// Level filters per target prefix. A target's filter is found by walking its
// "::"-separated prefixes from the shortest; each prefix with a filter of its
// own replaces the current one, starting from the default.
class TargetFilter {
public:
    explicit TargetFilter(LevelFilter default_filter = LevelFilter::Off) : default_(default_filter) {}

    void add(std::string prefix, LevelFilter filter) { filters_.emplace_back(std::move(prefix), filter); }

    LevelFilter filter_for(std::string_view target) const noexcept;

    // The most verbose of all filters, the default included.
    LevelFilter most_verbose() const noexcept;

    bool enabled(Level level, std::string_view target) const noexcept { return passes(level, filter_for(target)); }

private:
    LevelFilter default_;
    std::vector<std::pair<std::string, LevelFilter>> filters_;
};

} // namespace vx_core::log
