#include "vx_core/domain/exchanges/entities/order/order_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_core::domain::exchanges::entities::order {

namespace {

using Kind = OrderType::Kind;

constexpr std::array<std::string_view, 7> kOrderTypeNames{"Market",     "Limit",      "StopMarket",     "StopLimit",
                                                 "LimitMaker", "BlockTrade", "BlockTradeLimit"};

constexpr std::pair<std::string_view, Kind> kOrderTypeReaderNames[] = {
    {"Market", Kind::Market},
    {"MARKET", Kind::Market},
    {"market", Kind::Market},
    {"Limit", Kind::Limit},
    {"LIMIT", Kind::Limit},
    {"limit", Kind::Limit},
    {"StopMarket", Kind::StopMarket},
    {"STOP_MARKET", Kind::StopMarket},
    {"stop_market", Kind::StopMarket},
    {"StopLimit", Kind::StopLimit},
    {"STOP_LIMIT", Kind::StopLimit},
    {"stop_limit", Kind::StopLimit},
    {"LimitMaker", Kind::LimitMaker},
    {"LIMIT_MAKER", Kind::LimitMaker},
    {"post_only", Kind::LimitMaker},
    {"BlockTrade", Kind::BlockTrade},
    {"BlockTradeLimit", Kind::BlockTradeLimit},
    {"Block trade-Limit", Kind::BlockTradeLimit},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

} // namespace

std::string_view to_string(OrderType::Kind kind) noexcept { return kOrderTypeNames[static_cast<std::size_t>(kind)]; }

std::string debug_string(const OrderType& type) {
    if (!type.is_stop())
        return std::string(to_string(type));
    return fmt::format("{} {{ trigger_direction: {}, trigger_price: {} }}", to_string(type),
                       debug_string(type.trigger_direction()), utils::debug_float(type.trigger_price()));
}

std::string to_exchange_format(const OrderType& type, Exchange exchange) {
    const Kind kind = type.kind();
    const std::string_view text = to_string(kind);
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceInverse:
    case Exchange::BinanceOption:
    case Exchange::BinanceSpotMargin:
        if (kind == Kind::StopMarket)
            return "STOP_MARKET";
        if (kind == Kind::StopLimit)
            return "STOP";
        return upper(text);
    case Exchange::ParadigmFutureSpreadDashboard: return upper(text);
    case Exchange::ZoomexLinear:
    case Exchange::ZoomexInverse:
        // Zoomex sends stops as plain market or limit orders with a trigger.
        if (kind == Kind::StopMarket)
            return "Market";
        if (kind == Kind::StopLimit)
            return "Limit";
        return std::string(text);
    case Exchange::OkxSpot:
    case Exchange::OkxLinear:
    case Exchange::OkxInverse:
    case Exchange::OkxOption:
    case Exchange::OkxSpotMargin:
        if (type.is_stop())
            return "conditional";
        return lower(text);
    case Exchange::KucoinSpot:
    case Exchange::KucoinLinear:
    case Exchange::KucoinInverse:
    case Exchange::KucoinSpotMargin:
        if (kind == Kind::StopMarket)
            return "market";
        if (kind == Kind::StopLimit)
            return "limit";
        return lower(text);
    case Exchange::GateIoSpot:
    case Exchange::GateIoSpotMargin: return lower(text);
    default: return std::string(text);
    }
}

std::span<const std::string_view> order_type_variant_names() noexcept { return kOrderTypeNames; }

std::optional<OrderType::Kind> order_type_kind_from_name(std::string_view name) noexcept {
    for (const auto& [reader_name, kind] : kOrderTypeReaderNames) {
        if (reader_name == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order

namespace vx_core::domain::exchanges::entities::order::detail {

// The inner record of a stop value; the names give serde's texts for a
// struct variant ("struct variant OrderType::StopMarket with 2 elements").
template <OrderType::Kind K>
struct StopTrigger {
    Direction trigger_direction = Direction::Up;
    double trigger_price = 0.0;
};

template <OrderType::Kind K>
constexpr auto json_record(json::For<StopTrigger<K>>) {
    return json::record(K == OrderType::Kind::StopMarket ? "variant OrderType::StopMarket"
                                                         : "variant OrderType::StopLimit",
                        json::field("trigger_direction", &StopTrigger<K>::trigger_direction),
                        json::field("trigger_price", &StopTrigger<K>::trigger_price));
}

template <OrderType::Kind K>
bool read_stop(json::Reader& r, OrderType& out) {
    const int c = r.peek_ws();
    if (c != '{' && c != '[')
        return r.unexpected(c, K == OrderType::Kind::StopMarket ? "struct variant OrderType::StopMarket"
                                                                 : "struct variant OrderType::StopLimit");
    StopTrigger<K> trigger;
    if (!json::Codec<StopTrigger<K>>::read(r, trigger))
        return false;
    out = K == OrderType::Kind::StopMarket ? OrderType::stop_market(trigger.trigger_direction, trigger.trigger_price)
                                           : OrderType::stop_limit(trigger.trigger_direction, trigger.trigger_price);
    return true;
}

} // namespace vx_core::domain::exchanges::entities::order::detail

namespace vx_core::json {

using domain::exchanges::entities::order::OrderType;

bool Codec<OrderType>::read(Reader& r, OrderType& out) {
    namespace order = domain::exchanges::entities::order;
    const auto match = [&](std::string_view name, OrderType::Kind& kind) {
        if (const auto k = order::order_type_kind_from_name(name)) {
            kind = *k;
            return true;
        }
        return r.fail_here(detail::unknown_variant(name, order::order_type_variant_names()));
    };
    const int c = r.peek_ws();
    std::string_view name;
    OrderType::Kind kind = OrderType::Kind::Market;
    if (c == '"') {
        if (!r.read_str(name) || !match(name, kind))
            return false;
        if (const auto plain = OrderType::plain(kind)) {
            out = *plain;
            return true;
        }
        return r.fail("invalid type: unit variant, expected struct variant");
    }
    if (c != '{')
        return r.fail_peek(c == Reader::kEnd ? Reader::Code::EofWhileParsingValue : Reader::Code::ExpectedSomeValue);
    if (!r.enter() || !r.read_str(name, "variant identifier") || !match(name, kind) || !r.colon())
        return false;
    bool ok = false;
    if (kind == OrderType::Kind::StopMarket) {
        ok = order::detail::read_stop<OrderType::Kind::StopMarket>(r, out);
    } else if (kind == OrderType::Kind::StopLimit) {
        ok = order::detail::read_stop<OrderType::Kind::StopLimit>(r, out);
    } else {
        ok = r.read_unit();
        out = *OrderType::plain(kind);
    }
    if (!ok)
        return false;
    const int close = r.peek_ws();
    if (close == '}')
        return r.leave_object(true);
    return r.fail_at(close == Reader::kEnd ? Reader::Code::EofWhileParsingObject : Reader::Code::ExpectedSomeValue);
}

void Codec<OrderType>::write(Writer& w, const OrderType& value) {
    if (!value.is_stop()) {
        w.string(to_string(value));
        return;
    }
    w.put('{');
    w.key(to_string(value));
    w.put('{');
    w.key("trigger_direction");
    w.string(debug_string(value.trigger_direction()));
    w.put(',');
    w.key("trigger_price");
    w.number(value.trigger_price());
    w.put('}');
    w.put('}');
}

} // namespace vx_core::json
