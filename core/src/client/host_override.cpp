#include "vx_core/client/host_override.hpp"

#include <cstdlib>
#include <mutex>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/ascii.hpp"

namespace vx_core::client {

namespace {

constexpr std::string_view kTarget = "vx_core::client";

} // namespace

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

std::string host_override(std::string_view host) {
    const char* setting = std::getenv(kHostOverridesVariable.data());
    if (setting == nullptr || *setting == '\0')
        return std::string(host);
    // Parsed again only when the setting changed: a request costs a compare.
    struct Parsed {
        std::string text;
        std::expected<HostOverrides, std::string> overrides = HostOverrides{};
    };
    thread_local Parsed parsed;
    if (parsed.text != setting) {
        parsed.overrides = HostOverrides::parse(setting);
        parsed.text = setting;
    }
    if (!parsed.overrides) {
        // Once per process is enough; the setting does not fix itself.
        static std::once_flag reported;
        std::call_once(reported,
                       [&] { VX_ERROR(kTarget, "{} ignored: {}", kHostOverridesVariable, parsed.overrides.error()); });
        return std::string(host);
    }
    return parsed.overrides->apply(host);
}

} // namespace vx_core::client
