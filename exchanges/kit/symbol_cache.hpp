#pragma once

// The symbol-list steps of a connector constructor, written once. The shared
// cache holds the venue's instrument list as the JSON text of the list
// record, under a key of the connector's family and environment, so that
// every connector of a run downloads a list once:
//  - hit: the text is read back with the record's reader; a text that no
//    longer reads fails the construction (the entry is left as it is);
//  - miss: the list is fetched, written with the record's writer and stored.
// Nothing is locked between lookup and store: two constructions that both
// miss both fetch, and the later store wins.

#include <expected>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/cache/cache.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// `fetch` is called only on a miss and gives
// awaitable<std::expected<List, utils::Error>>.
template <typename List, typename Fetch>
boost::asio::awaitable<std::expected<List, vx_core::utils::Error>> cached_symbol_list(
    vx_core::cache::SharedCache cache, std::string key, Fetch fetch) {
    auto cached = cache->get(key);
    if (!cached)
        co_return std::unexpected(std::move(cached.error()));
    if (*cached) {
        auto list = vx_core::json::from_str<List>(**cached);
        if (!list)
            co_return std::unexpected(vx_core::utils::Error::from(std::move(list.error())));
        co_return std::move(*list);
    }
    auto fetched = co_await fetch();
    if (!fetched)
        co_return std::unexpected(std::move(fetched.error()));
    std::string text = vx_core::json::to_string(*fetched);
    if (auto stored = cache->insert(std::move(key), std::move(text)); !stored)
        co_return std::unexpected(std::move(stored.error()));
    co_return std::move(*fetched);
}

// The venue's own records by their symbol; a later record replaces an
// earlier one with the same symbol.
template <typename Record, typename KeyOf>
std::unordered_map<std::string, Record> index_records(std::vector<Record> records, KeyOf key_of) {
    std::unordered_map<std::string, Record> out;
    out.reserve(records.size());
    for (Record& record : records) {
        std::string key = key_of(record);
        out.insert_or_assign(std::move(key), std::move(record));
    }
    return out;
}

} // namespace vx_exchanges::kit
