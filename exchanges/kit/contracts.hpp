#pragma once

// Order sizes of venues that count in contracts.

namespace vx_exchanges::kit {

// The whole number of contracts of `contract_value` in `quantity`, counted
// on the two numbers' decimal texts so that 0.3 of 0.1 is 3, not the 2 that
// binary division and a cut give; NaN when either is not a positive finite
// number.
double whole_contracts(double quantity, double contract_value);

} // namespace vx_exchanges::kit
