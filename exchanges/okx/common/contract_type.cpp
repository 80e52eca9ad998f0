#include "okx/common/contract_type.hpp"

namespace vx_exchanges::okx {

std::optional<ContractType> swap_contract_type(std::string_view instrument_id) noexcept {
    constexpr std::string_view suffix = "-SWAP";
    if (!instrument_id.ends_with(suffix))
        return std::nullopt;
    const std::string_view family = instrument_id.substr(0, instrument_id.size() - suffix.size());
    // The family is the base and the quote, one dash between them.
    const auto dash = family.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == family.size() ||
        family.find('-', dash + 1) != std::string_view::npos)
        return std::nullopt;
    return family.substr(dash + 1) == "USD" ? ContractType::Inverse : ContractType::Linear;
}

bool of_contract_type(std::string_view instrument_id, ContractType type) noexcept {
    const auto found = swap_contract_type(instrument_id);
    return !found || *found == type;
}

} // namespace vx_exchanges::okx
