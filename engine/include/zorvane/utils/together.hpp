#pragma once

// Requests that go out together: a batch of cancels costs one round trip,
// not one per order.

#include <vector>

#include "zorvane/error.hpp"

namespace zorvane::utils {

// Starts every task at once, each running on the caller's executor one
// piece at a time (a strand of it when it is not serial already), and ends
// when all of them have ended. An exception of one of them is rethrown
// then; the others still run to their end.
Task<void> together(std::vector<Task<void>> tasks);

} // namespace zorvane::utils
