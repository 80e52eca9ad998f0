#pragma once

// An order-book level as KuCoin gives it: [price, size]. Spot sends the two
// numbers as texts, the futures snapshot as JSON numbers, and the futures
// book pushes a text price beside a number size; either way exactly two
// values, read by the market's number reader.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::kucoin::models {

// Numbers as texts ("30000.5"), read by de_str.
struct TextLevel {
    double price = 0.0;
    double size = 0.0;
};

// Numbers as JSON numbers.
struct NumberLevel {
    double price = 0.0;
    double size = 0.0;
};

// Either form for each number: the futures book pushes ("/contractMarket/
// level2Depth5:") write the price as text and the size as a number.
struct FuturesLevel {
    double price = 0.0;
    double size = 0.0;
};

namespace detail {

enum class LevelNumbers : std::uint8_t { Text, Number, Either };

template <typename L, LevelNumbers Numbers>
struct LevelCodec {
    static constexpr bool Text = Numbers != LevelNumbers::Number;

    static bool read_number(vx_core::json::Reader& r, double& out) {
        if constexpr (Numbers == LevelNumbers::Text)
            return vx_core::utils::deserializer::de_str<double>(r, out);
        else if constexpr (Numbers == LevelNumbers::Either)
            return vx_core::utils::deserializer::string_or_float::deserialize(r, out);
        else
            return vx_core::json::Codec<double>::read(r, out);
    }

    static bool read(vx_core::json::Reader& r, L& out) {
        const int c = r.peek_ws();
        if (c != '[')
            return r.unexpected(c, "tuple struct Level");
        if (!r.enter())
            return false;
        bool first = true;
        bool ok = true;
        double* parts[2] = {&out.price, &out.size};
        for (std::size_t i = 0; i < 2 && ok; ++i) {
            bool more = false;
            if (!r.next_element(first, more))
                ok = false;
            else if (!more)
                ok = r.fail(vx_core::json::detail::invalid_length(i, "tuple struct Level with 2 elements"));
            else
                ok = read_number(r, *parts[i]);
        }
        return r.leave_array(ok);
    }

    static void write(vx_core::json::Writer& w, const L& level) {
        w.put('[');
        if constexpr (Text) {
            w.string(fmt::format("{}", level.price));
            w.put(',');
            w.string(fmt::format("{}", level.size));
        } else {
            w.number(level.price);
            w.put(',');
            w.number(level.size);
        }
        w.put(']');
    }
};

} // namespace detail

} // namespace vx_exchanges::kucoin::models

template <>
struct vx_core::json::Codec<vx_exchanges::kucoin::models::TextLevel>
    : vx_exchanges::kucoin::models::detail::LevelCodec<vx_exchanges::kucoin::models::TextLevel,
                                                       vx_exchanges::kucoin::models::detail::LevelNumbers::Text> {};

template <>
struct vx_core::json::Codec<vx_exchanges::kucoin::models::NumberLevel>
    : vx_exchanges::kucoin::models::detail::LevelCodec<vx_exchanges::kucoin::models::NumberLevel,
                                                       vx_exchanges::kucoin::models::detail::LevelNumbers::Number> {};

template <>
struct vx_core::json::Codec<vx_exchanges::kucoin::models::FuturesLevel>
    : vx_exchanges::kucoin::models::detail::LevelCodec<vx_exchanges::kucoin::models::FuturesLevel,
                                                       vx_exchanges::kucoin::models::detail::LevelNumbers::Either> {};

#include <chrono>
#include <cstdint>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"

namespace vx_exchanges::kucoin::models {

// A snapshot reply as the unified book of the pair asked for: levels in
// reply order as updates, the sequence as the last update id, stamped with
// the local time (KuCoin's own time is not read).
template <typename L>
vx_core::domain::exchanges::entities::market::UnifiedOrderBook book_into_unified(
    std::uint64_t sequence, const std::vector<L>& bids, const std::vector<L>& asks,
    vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::entities::CurrencyPair& pair) {
    namespace market = vx_core::domain::exchanges::entities::market;
    market::UnifiedOrderBook book;
    book.symbol = pair;
    book.data_type = market::OrderBookDataType::Snapshot;
    book.last_update_time = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    book.last_update_id = sequence;
    book.exchange = exchange;
    const auto side = [](const std::vector<L>& levels) {
        std::vector<market::Level> out;
        out.reserve(levels.size());
        for (const L& level : levels)
            out.push_back(market::Level{level.price, level.size, market::LevelAction::Update});
        return out;
    };
    book.bids = side(bids);
    book.asks = side(asks);
    return book;
}

} // namespace vx_exchanges::kucoin::models
