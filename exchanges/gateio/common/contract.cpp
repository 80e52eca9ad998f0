#include "gateio/common/contract.hpp"

#include <cctype>
#include <vector>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::gateio::models {

namespace ent = vx_core::domain::exchanges::entities;

double size_step(const ContractRecord& contract) {
    // Written so that NaN falls back as well.
    return contract.enable_decimal && contract.order_size_min > 0 && contract.order_size_min < 1
               ? contract.order_size_min
               : 1.0;
}

kit::ContractSize contract_size(const ContractRecord& contract, Settlement settlement) {
    // Written so that NaN falls back as well.
    const double value = settlement == Settlement::Contracts && !(contract.quanto_multiplier > 0)
                             ? 1.0
                             : contract.quanto_multiplier;
    return kit::ContractSize{value, size_step(contract)};
}

double settlement_value(Settlement settlement, double quantity, double price) {
    if (settlement == Settlement::Quanto)
        return quantity * price;
    // Written so that NaN gives 0 as well.
    return price > 0.0 ? quantity / price : 0.0;
}

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const ContractRecord& contract,
                                                                                  ent::Exchange exchange,
                                                                                  Settlement settlement) {
    const auto split = contract.name.find('_');
    if (split == std::string::npos)
        return std::unexpected(vx_core::utils::Error("unable to find quote in symbol"));
    const std::string base = contract.name.substr(0, split);
    const auto end = contract.name.find('_', split + 1);
    const std::string quote = contract.name.substr(split + 1, end == std::string::npos ? end : end - split - 1);
    std::string lower_base = base;
    for (char& c : lower_base)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const double multiplier = contract_size(contract, settlement).value;
    const double min_size = contract.order_size_min;
    const double max_size = contract.order_size_max;
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(base, quote);
    // Places added, not the product's: 0.0001 x 0.1 is no short binary number.
    info.quantity_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(multiplier) +
                                  vx_core::utils::precision::get_decimal_place(size_step(contract)));
    info.price_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(contract.order_price_round));
    info.exchange = exchange;
    info.tick_size = lower_base == "btc" ? 0.5 : contract.order_price_round;
    const bool quanto = settlement == Settlement::Quanto;
    info.max_qty = quanto ? multiplier * max_size : max_size;
    info.min_qty = quanto ? multiplier * min_size : min_size;
    info.max_amount = max_size;
    info.min_amount = min_size;
    info.quanto_multiplier = multiplier;
    return info;
}

} // namespace vx_exchanges::gateio::models
