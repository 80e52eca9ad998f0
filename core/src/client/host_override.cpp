#include "vx_core/client/host_override.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "vx_core/utils/ascii.hpp"

namespace vx_core::client {

std::expected<HostOverrides, std::string> HostOverrides::parse(std::string_view text) {
    HostOverrides overrides;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = utils::trim_blanks(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty())
            continue;
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos)
            return std::unexpected(fmt::format("host override \"{}\" has no \"=\"", entry));
        const std::string_view real = utils::trim_blanks(entry.substr(0, equals));
        const std::string_view replacement = utils::trim_blanks(entry.substr(equals + 1));
        if (real.empty() || replacement.empty())
            return std::unexpected(fmt::format("host override \"{}\" needs a host on both sides of \"=\"", entry));
        overrides.entries_.emplace_back(std::string(real), std::string(replacement));
    }
    return overrides;
}

std::string HostOverrides::apply(std::string_view host) const {
    for (const auto& [real, replacement] : entries_) {
        if (utils::ascii_iequals(real, host))
            return replacement;
    }
    return std::string(host);
}

namespace {

// The current setting parsed, or none when it is unset or empty. Parsed again
// only when the setting changed: a request costs a compare.
const std::expected<HostOverrides, std::string>* current_overrides() {
    const char* setting = std::getenv(kHostOverridesVariable.data());
    if (setting == nullptr || *setting == '\0')
        return nullptr;
    struct Parsed {
        std::string text;
        std::expected<HostOverrides, std::string> overrides = HostOverrides{};
    };
    thread_local Parsed parsed;
    if (parsed.text != setting) {
        parsed.overrides = HostOverrides::parse(setting);
        parsed.text = setting;
    }
    return &parsed.overrides;
}

} // namespace

std::string host_override(std::string_view host) {
    const auto* overrides = current_overrides();
    if (overrides == nullptr || !*overrides)
        return std::string(host);
    return (*overrides)->apply(host);
}

std::optional<std::string> host_overrides_fault() {
    const auto* overrides = current_overrides();
    if (overrides == nullptr || *overrides)
        return std::nullopt;
    return fmt::format("{}: {}; no connection is made", kHostOverridesVariable,
                       overrides->error());
}

} // namespace vx_core::client
