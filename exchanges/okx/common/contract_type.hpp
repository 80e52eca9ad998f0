#pragma once

// Which of OKX's two swap markets an instrument id belongs to. OKX names a
// perpetual swap by its instrument family and "-SWAP" (BTC-USDT-SWAP of the
// family BTC-USDT). A family quoted in USD is a coin-margined (inverse)
// swap: its contract value is in USD and it settles in the base coin
// (BTC-USD-SWAP); one quoted in a stablecoin is a linear swap, settled in
// that coin (BTC-USDT-SWAP, BTC-USDC-SWAP).
// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments

#include <optional>
#include <string_view>
#include <vector>

namespace vx_exchanges::okx {

// OKX's "ctType" of a swap.
enum class ContractType { Linear, Inverse };

// The contract type of the swap an instrument id names; none for an id
// that names no swap (spot pairs, futures, options, a malformed id).
std::optional<ContractType> swap_contract_type(std::string_view instrument_id) noexcept;

// Whether a record of `instrument_id` is one a market of `type` reports:
// every record but one of a swap of the other type, so that an id we
// cannot place is never lost.
bool of_contract_type(std::string_view instrument_id, ContractType type) noexcept;

// Leaves out of `records` those of a swap of the other type, the rest in
// their order; `instrument_of` names a record's instrument id.
template <typename Record, typename InstrumentOf>
void keep_contract_type(std::vector<Record>& records, ContractType type, InstrumentOf instrument_of) {
    std::erase_if(records, [&](const Record& record) { return !of_contract_type(instrument_of(record), type); });
}

} // namespace vx_exchanges::okx
