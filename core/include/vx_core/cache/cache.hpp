#pragma once

// The cache connectors share for slow-changing venue data (symbol tables,
// account ids), so that connectors of one run do not fetch the same data
// twice. Held as a shared reference by every connector built from one owner;
// both operations may be called from any thread at any time.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "vx_core/utils/error.hpp"

namespace vx_core::cache {

template <typename Key, typename Val>
class Cache {
public:
    virtual ~Cache() = default;

    // Stores the value, replacing any earlier value of the key.
    virtual std::expected<void, utils::Error> insert(Key key, Val value) const = 0;
    // A copy of the stored value, or nothing when the key is absent (never
    // stored, or evicted: callers then fetch again and insert).
    virtual std::expected<std::optional<Val>, utils::Error> get(const Key& key) const = 0;
};

// The form connectors receive: keys such as "<rest base url>_symbol_info",
// values the connector's own JSON text.
using SharedCache = std::shared_ptr<const Cache<std::string, std::string>>;

} // namespace vx_core::cache
