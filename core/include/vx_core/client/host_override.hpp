#pragma once

// Exchange hosts are built into the connectors. For tests and offline demos
// the setting ZORVANE_HOST_OVERRIDES replaces some of them: a comma-separated
// list of "real-host=replacement-host:port". Connectors pass every host they
// pick through host_override().

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx_core::client {

inline constexpr std::string_view kHostOverridesVariable = "ZORVANE_HOST_OVERRIDES";

class HostOverrides {
public:
    // Entries are separated by ",", blanks around them are ignored, empty
    // entries are skipped. An entry without "=", or with an empty side, is an
    // error naming the entry.
    static std::expected<HostOverrides, std::string> parse(std::string_view text);

    // The replacement for `host` (compared without regard to case), or `host`.
    std::string apply(std::string_view host) const;

    bool empty() const noexcept { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// `host` after the overrides of ZORVANE_HOST_OVERRIDES, read on each call so a
// change of the setting takes effect at the next connection. A malformed
// setting replaces nothing: the transports refuse to connect while it stands
// (host_overrides_fault), since an entry meant for a fake would otherwise
// send its traffic, keys and all, to the real host.
std::string host_override(std::string_view host);

// Why the current ZORVANE_HOST_OVERRIDES cannot be used, naming the bad
// entry; none when it is unset or well formed.
std::optional<std::string> host_overrides_fault();

} // namespace vx_core::client
