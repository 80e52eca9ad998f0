// Diagnostic texts and enum names of the market records.

#include <array>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_option_info.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_core::domain::exchanges::entities::market {

using utils::debug_text;

namespace {
constexpr std::array<std::string_view, 2> kOrderBookDataTypeNames{"Snapshot", "Delta"};
constexpr std::array<std::string_view, 3> kLevelActionNames{"Add", "Remove", "Update"};
constexpr std::array<std::string_view, 2> kOptionTypeNames{"Put", "Call"};
} // namespace

std::string_view debug_string(OrderBookDataType type) noexcept {
    return kOrderBookDataTypeNames[static_cast<std::size_t>(type)];
}

std::string_view debug_string(LevelAction action) noexcept {
    return kLevelActionNames[static_cast<std::size_t>(action)];
}

std::span<const std::string_view> level_action_variant_names() noexcept { return kLevelActionNames; }

std::optional<LevelAction> level_action_from_name(std::string_view name) noexcept {
    if (name == "Add" || name == "ADD")
        return LevelAction::Add;
    if (name == "Remove" || name == "REMOVE")
        return LevelAction::Remove;
    if (name == "Update" || name == "UPDATE")
        return LevelAction::Update;
    return std::nullopt;
}

std::string_view debug_string(OptionType type) noexcept { return kOptionTypeNames[static_cast<std::size_t>(type)]; }

std::span<const std::string_view> option_type_variant_names() noexcept { return kOptionTypeNames; }

std::optional<OptionType> option_type_from_name(std::string_view name) noexcept {
    if (name == "Put" || name == "PUT" || name == "put" || name == "P" || name == "p")
        return OptionType::Put;
    if (name == "Call" || name == "CALL" || name == "call" || name == "C" || name == "c")
        return OptionType::Call;
    return std::nullopt;
}

std::string debug_string(const UnifiedCandle& c) {
    return fmt::format("UnifiedCandle {{ start_time: {}, end_time: {}, open: {}, high: {}, low: {}, close: {}, "
                       "volume: {}, trade_count: {}, is_closed: {}, symbol: {}, exchange: {}, interval: {} }}",
                       debug_text(c.start_time), debug_text(c.end_time), debug_text(c.open), debug_text(c.high),
                       debug_text(c.low), debug_text(c.close), debug_text(c.volume), debug_text(c.trade_count),
                       debug_text(c.is_closed), debug_string(c.symbol), debug_string(c.exchange),
                       debug_string(c.interval));
}

std::string debug_string(const Level& level) {
    return fmt::format("Level {{ price: {}, quantity: {}, action: {} }}", debug_text(level.price),
                       debug_text(level.quantity), debug_string(level.action));
}

std::string debug_string(const UnifiedOrderBook& b) {
    return fmt::format("UnifiedOrderBook {{ symbol: {}, data_type: {}, last_update_time: {}, last_update_id: {}, "
                       "bids: {}, asks: {}, exchange: {} }}",
                       debug_string(b.symbol), debug_string(b.data_type), debug_text(b.last_update_time),
                       debug_text(b.last_update_id), debug_text(b.bids), debug_text(b.asks),
                       debug_string(b.exchange));
}

std::string debug_string(const UnifiedOptionInfo& o) {
    return fmt::format("UnifiedOptionInfo {{ price: {}, settle_coin: {}, option_type: {}, delivery_time: {} }}",
                       debug_text(o.price), debug_text(o.settle_coin), debug_string(o.option_type),
                       debug_text(o.delivery_time));
}

std::string debug_string(const UnifiedSymbolInfo& s) {
    return fmt::format("UnifiedSymbolInfo {{ symbol: {}, quantity_precision: {}, price_precision: {}, "
                       "option_info: {}, exchange: {}, tick_size: {}, max_qty: {}, min_qty: {}, max_amount: {}, "
                       "min_amount: {}, quanto_multiplier: {} }}",
                       debug_string(s.symbol), s.quantity_precision, s.price_precision, debug_text(s.option_info),
                       debug_string(s.exchange), debug_text(s.tick_size), debug_text(s.max_qty),
                       debug_text(s.min_qty), debug_text(s.max_amount), debug_text(s.min_amount),
                       debug_text(s.quanto_multiplier));
}

std::string debug_string(const UnifiedOrderUpdate& u) {
    return fmt::format("UnifiedOrderUpdate {{ symbol: {}, order_type: {}, side: {}, time_in_force: {}, "
                       "exchange_order_id: {}, order_time: {}, updated_time: {}, size: {}, filled_size: {}, "
                       "remain_size: {}, price: {}, client_order_id: {}, status: {}, exchange: {}, "
                       "is_reduce_only: {}, is_hedge_mode: {}, base_fee: {} }}",
                       debug_string(u.symbol), debug_string(u.order_type), debug_string(u.side),
                       debug_string(u.time_in_force), debug_text(u.exchange_order_id), debug_text(u.order_time),
                       debug_text(u.updated_time), debug_text(u.size), debug_text(u.filled_size),
                       debug_text(u.remain_size), debug_text(u.price), debug_text(u.client_order_id),
                       debug_string(u.status), debug_string(u.exchange), debug_text(u.is_reduce_only),
                       debug_text(u.is_hedge_mode), debug_text(u.base_fee));
}

} // namespace vx_core::domain::exchanges::entities::market
