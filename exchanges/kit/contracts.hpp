#pragma once

// Sizes of venues that count in contracts or lots. The engine's quantities
// are in the base asset; each such market converts the venue's count
// through one ContractSize, for the orders it sends and for every order,
// fill and position it reads.

#include <string>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"

namespace vx_exchanges::kit {

// The whole number of contracts of `contract_value` in `quantity`, counted
// on the two numbers' decimal texts so that 0.3 of 0.1 is 3, not the 2 that
// binary division and a cut give; NaN when either is not a positive finite
// number.
double whole_contracts(double quantity, double contract_value);

// a × b counted on the two numbers' shortest decimal texts, so that 3 × 0.1
// is 0.3 and 5 × 1000 is 5000; NaN when either is not finite.
double decimal_product(double a, double b);

// a − b counted on the two numbers' shortest decimal texts (7 − 2.1 is 4.9);
// NaN when either is not finite.
double decimal_difference(double a, double b);

// What one of a market's contracts holds of the base asset, and the step
// of an order's count of contracts (OKX's "ctVal" × "ctMult" and "lotSz";
// 1 and the lot size on a market that counts in the base asset itself).
struct ContractSize {
    double value = 1.0;
    double lot = 1.0;

    // A count of contracts (a fill, an order's size, a signed position) in
    // the base asset.
    double quantity(double contracts) const;
    // The contracts a quantity of the base asset makes, cut down to whole
    // lots; NaN when the quantity or the size is not a finite number, or
    // either side of the size not above 0.
    double contracts(double quantity) const;
    // The smallest change of an order's quantity, in the base asset.
    double step() const;
};

// The contract value a market's symbol conversion keeps in the symbol's
// information for its readers (its `quanto_multiplier`; 1 without one).
ContractSize contract_size_of(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info);

} // namespace vx_exchanges::kit
