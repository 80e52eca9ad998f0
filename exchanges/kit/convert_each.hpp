#pragma once

// A venue's list converted record by record, in order; the first record
// that does not convert fails the whole list with its error.

#include <expected>
#include <utility>
#include <vector>

#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// `convert(Record&&)` gives std::expected<U, utils::Error>.
template <typename Record, typename Convert>
auto convert_each(std::vector<Record> records, Convert convert)
    -> std::expected<std::vector<typename std::invoke_result_t<Convert, Record&&>::value_type>, vx_core::utils::Error> {
    std::vector<typename std::invoke_result_t<Convert, Record&&>::value_type> out;
    out.reserve(records.size());
    for (Record& record : records) {
        auto converted = convert(std::move(record));
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        out.push_back(std::move(*converted));
    }
    return out;
}

} // namespace vx_exchanges::kit
