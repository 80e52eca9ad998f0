#include "vx_core/domain/exchanges/entities/order/order_status.hpp"

#include <array>
#include <utility>

namespace vx_core::domain::exchanges::entities::order {

namespace {

using S = OrderStatus;

constexpr std::array<std::string_view, 14> kStatusNames{
    "Created",     "PartiallyFilled", "PartiallyFilledCancelled", "Filled",         "Cancelled",
    "Untriggered", "Triggered",       "Deactivated",              "Active",         "Rejected",
    "Updated",     "CancelRejected",  "ReplaceRejected",          "UselessStatus"};

// Venues disagree on spelling; "PENDING_NEW" is a refusal on the venue that sends it.
constexpr std::pair<std::string_view, S> kReaderNames[] = {
    {"Created", S::Created},
    {"CREATED", S::Created},
    {"created", S::Created},
    {"New", S::Created},
    {"NEW", S::Created},
    {"new", S::Created},
    {"OPEN", S::Created},
    {"OPENED", S::Created},
    {"open", S::Created},
    {"live", S::Created},
    {"ACCEPTED", S::Created},
    {"PENDING", S::Created},
    {"PENDING_FILL", S::Created},
    {"PartiallyFilled", S::PartiallyFilled},
    {"PARTIALLY_FILLED", S::PartiallyFilled},
    {"partially_filled", S::PartiallyFilled},
    {"match", S::PartiallyFilled},
    {"PartiallyFilledCancelled", S::PartiallyFilledCancelled},
    {"PARTIALLY_FILLED_CANCELLED", S::PartiallyFilledCancelled},
    {"partially_filled_cancelled", S::PartiallyFilledCancelled},
    {"PartiallyFilledCanceled", S::PartiallyFilledCancelled},
    {"PARTIALLY_FILLED_CANCELED", S::PartiallyFilledCancelled},
    {"partially_filled_canceled", S::PartiallyFilledCancelled},
    {"Filled", S::Filled},
    {"FILLED", S::Filled},
    {"filled", S::Filled},
    {"CLOSED", S::Filled},
    {"done", S::Filled},
    {"Cancelled", S::Cancelled},
    {"CANCELLED", S::Cancelled},
    {"cancelled", S::Cancelled},
    {"CANCELED", S::Cancelled},
    {"canceled", S::Cancelled},
    {"EXPIRED", S::Cancelled},
    {"expired", S::Cancelled},
    {"Untriggered", S::Untriggered},
    {"UNTRIGGERED", S::Untriggered},
    {"untriggered", S::Untriggered},
    {"Triggered", S::Triggered},
    {"TRIGGERED", S::Triggered},
    {"triggered", S::Triggered},
    {"Deactivated", S::Deactivated},
    {"DEACTIVATED", S::Deactivated},
    {"deactivated", S::Deactivated},
    {"Active", S::Active},
    {"ACTIVE", S::Active},
    {"active", S::Active},
    {"Rejected", S::Rejected},
    {"REJECTED", S::Rejected},
    {"PENDING_NEW", S::Rejected},
    {"Updated", S::Updated},
    {"UPDATED", S::Updated},
    {"updated", S::Updated},
    {"update", S::Updated},
    {"CancelRejected", S::CancelRejected},
    {"CANCEL_REJECTED", S::CancelRejected},
    {"cancel_rejected", S::CancelRejected},
    {"ReplaceRejected", S::ReplaceRejected},
    {"REPLACE_REJECTED", S::ReplaceRejected},
    {"replace_rejected", S::ReplaceRejected},
    {"UselessStatus", S::UselessStatus},
    {"USELESS_STATUS", S::UselessStatus},
    {"useless_status", S::UselessStatus},
};

} // namespace

std::string_view debug_string(OrderStatus status) noexcept { return kStatusNames[static_cast<std::size_t>(status)]; }

std::span<const std::string_view> order_status_variant_names() noexcept { return kStatusNames; }

std::optional<OrderStatus> order_status_from_name(std::string_view name) noexcept {
    for (const auto& [reader_name, status] : kReaderNames) {
        if (reader_name == name)
            return status;
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order
