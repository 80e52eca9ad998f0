#include "kucoin/common/futures_models.hpp"

#include <cmath>
#include <limits>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::kucoin::futures::models {

namespace {
constexpr std::string_view kNoFundingTime = "Could not get funding time from the rest client";
constexpr std::uint64_t kHourMillis = 3'600'000;
} // namespace

std::string unified_coin(std::string coin) { return coin == "XBT" ? std::string("BTC") : coin; }

std::string venue_coin(std::string coin) { return coin == "BTC" ? std::string("XBT") : coin; }

kit::ContractSize lots_of(const SymbolInfoResult& contract) {
    return kit::ContractSize{contract.multiplier, contract.lot_size};
}

ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& contract, ent::Exchange exchange, SizeRule rule) {
    namespace precision = vx_core::utils::precision;
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(unified_coin(contract.base_currency), contract.quote_currency);
    // An inverse contract's multiplier is negative (KuCoin's sign for coin-margined).
    const double multiplier = std::fabs(contract.multiplier);
    info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(multiplier));
    info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(contract.tick_size));
    info.exchange = exchange;
    info.tick_size = contract.tick_size;
    // KuCoin bounds an order's size in lots; a USDT-margined market's
    // quantities are the base asset's.
    info.max_qty = rule == SizeRule::BaseAsset ? lots_of(contract).quantity(contract.max_order_qty)
                                               : contract.max_order_qty;
    info.max_amount = contract.max_order_qty;
    info.min_amount = contract.lot_size;
    info.min_qty = rule == SizeRule::BaseAsset ? lots_of(contract).step() : contract.lot_size;
    info.quanto_multiplier = rule == SizeRule::BaseAsset ? contract.multiplier : multiplier;
    return info;
}

std::expected<FundingRate, vx_core::utils::Error> funding_rate_of(const SymbolInfoResult& contract,
                                                                  const ent::CurrencyPair& pair, ent::Exchange exchange,
                                                                  std::uint64_t now_seconds, std::string_view log_target) {
    if (!contract.next_funding_rate_time || !contract.funding_fee_rate) {
        VX_ERROR(log_target, "{}", kNoFundingTime);
        return std::unexpected(vx_core::utils::Error(std::string(kNoFundingTime)));
    }
    const std::uint64_t countdown = *contract.next_funding_rate_time;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000);
    if (now_seconds > kMax / 1000 || countdown > kMax - now_seconds * 1000)
        return std::unexpected(vx_core::utils::Error(std::string(kNoFundingTime)));
    const std::uint64_t at = now_seconds * 1000 + countdown;
    const std::uint64_t hour = (at + kHourMillis / 2) / kHourMillis * kHourMillis;
    const auto time = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(hour));
    if (!time || at < kHourMillis)
        return std::unexpected(vx_core::utils::Error(std::string(kNoFundingTime)));
    return FundingRate{pair, *contract.funding_fee_rate, *time, contract.mark_price, contract.index_price, exchange};
}

std::expected<ent::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(const FundingRate& rate) {
    if (!std::isfinite(rate.funding_rate))
        return std::unexpected(vx_core::utils::Error("invalid type: null, expected f64 at the funding rate"));
    ent::market::UnifiedFundingRate out;
    out.symbol = rate.symbol;
    out.exchange = rate.exchange;
    out.funding_rate = rate.funding_rate;
    out.next_funding_time = rate.next_funding_time;
    if (std::isfinite(rate.mark_price))
        out.mark_price = rate.mark_price;
    if (std::isfinite(rate.index_price))
        out.index_price = rate.index_price;
    return out;
}

} // namespace vx_exchanges::kucoin::futures::models
