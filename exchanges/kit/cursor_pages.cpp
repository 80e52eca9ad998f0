#include "kit/cursor_pages.hpp"

#include "vx_core/log/log.hpp"

namespace vx_exchanges::kit {

std::optional<std::string> CursorPager::after(PageSeen page) {
    ++pages_;
    records_ += page.records;
    if (page.next_cursor.empty() || (paging_.page_size != 0 && page.records < paging_.page_size))
        return std::nullopt;
    if (asked_ == page.next_cursor) {
        VX_WARN(paging_.log_target, "[{}] the venue named the same page again ({}); stopped after {} pages",
                paging_.operation, page.next_cursor, pages_);
        return std::nullopt;
    }
    if (pages_ >= paging_.max_pages) {
        VX_WARN(paging_.log_target, "[{}] stopped after {} pages ({} records); more may follow", paging_.operation,
                pages_, records_);
        return std::nullopt;
    }
    asked_ = page.next_cursor;
    return std::move(page.next_cursor);
}

} // namespace vx_exchanges::kit
