#pragma once

// A list a venue hands out page by page, each page naming the next by a
// cursor (Bybit's nextPageCursor, OKX's after, ...), by an offset, or by its
// number and the count of pages (KuCoin's currentPage and totalPage). It is followed until the
// venue names no next page, or a page shorter than the page size arrives
// where the venue's cursor may outlive the list; a venue that names the same
// page again, or more pages than any real list holds, ends it with a warning,
// so a faulty venue never keeps the caller asking for ever.
//
//   kit::CursorPaging paging{log_target, "get_symbol_info"};
//   auto done = co_await kit::follow_cursor<Error>(paging,
//       [&](std::optional<std::string> cursor) { return fetch_page(cursor); },           // awaitable<expected<Page, Error>>
//       [&](Page&& page) { keep(page.list); return kit::PageSeen{page.next, page.list.size()}; });

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace vx_exchanges::kit {

struct CursorPaging {
    std::string_view log_target;
    std::string_view operation;  // the list's name in the warnings: "[operation] ..."
    std::size_t max_pages = 100; // far more than any real list of the venue spans
    std::size_t page_size = 0;   // a page with fewer records is the last; 0: only the cursor ends the list
};

// What a page said about the list: the next cursor ("" for none) and how
// many records it held.
struct PageSeen {
    std::string next_cursor;
    std::size_t records = 0;
};

// The decisions of follow_cursor, without I/O.
class CursorPager {
public:
    explicit CursorPager(CursorPaging paging) : paging_(paging) {}

    // The cursor to ask with next, or none when the list ends with this page.
    std::optional<std::string> after(PageSeen page);

    std::size_t pages() const noexcept { return pages_; }
    std::size_t records() const noexcept { return records_; }

private:
    CursorPaging paging_;
    std::size_t pages_ = 0;
    std::size_t records_ = 0;
    std::optional<std::string> asked_; // the cursor the last page was asked with
};

// Pages fetched one after another (`fetch(cursor)`, the first without one)
// and handed to `take`, until CursorPager ends the list; the first failure
// of a fetch is returned as it is.
template <typename E, typename Fetch, typename Take>
boost::asio::awaitable<std::expected<void, E>> follow_cursor(CursorPaging paging, Fetch fetch, Take take) {
    CursorPager pager(paging);
    std::optional<std::string> cursor;
    for (;;) {
        auto page = co_await fetch(cursor);
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        cursor = pager.after(take(std::move(*page)));
        if (!cursor)
            co_return std::expected<void, E>();
    }
}

// A list a venue hands out by `limit` and `offset` (Gate.io's futures
// contracts): pages asked at growing offsets (`fetch(offset)`, the first at
// 0) and handed to `take`, which returns how many records the page held,
// until a page shorter than `paging.page_size` (which must be set) ends the
// list, or CursorPager stops it after `paging.max_pages` pages with a
// warning. The first failure of a fetch is returned as it is.
template <typename E, typename Fetch, typename Take>
boost::asio::awaitable<std::expected<void, E>> follow_offset(CursorPaging paging, Fetch fetch, Take take) {
    CursorPager pager(paging);
    std::size_t offset = 0;
    for (;;) {
        auto page = co_await fetch(offset);
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        const std::size_t records = take(std::move(*page));
        offset += records;
        if (!pager.after(PageSeen{std::to_string(offset), records}))
            co_return std::expected<void, E>();
    }
}

// What a numbered page said about the list (KuCoin's currentPage and
// totalPage): the page it is, how many there are and how many records it held.
struct NumberedPageSeen {
    std::size_t current_page = 0;
    std::size_t total_pages = 0;
    std::size_t records = 0;
};

// A list a venue hands out by page number (KuCoin's currentPage, from 1):
// pages asked one after another (`fetch(page)`) and handed to `take`, which
// returns what the page said, until the page that is the last of the total
// (or one with no records) ends the list, or CursorPager stops it: a venue
// that names the same page again, or more than `paging.max_pages` pages,
// with a warning. The first failure of a fetch is returned as it is.
template <typename E, typename Fetch, typename Take>
boost::asio::awaitable<std::expected<void, E>> follow_page_numbers(CursorPaging paging, Fetch fetch, Take take) {
    // The cursor is the next page's number, as the last page named it.
    return follow_cursor<E>(
        paging,
        [fetch = std::move(fetch)](std::optional<std::string> next) mutable {
            return fetch(next ? static_cast<std::size_t>(std::stoull(*next)) : std::size_t{1});
        },
        [take = std::move(take)](auto&& page) mutable {
            const NumberedPageSeen seen = take(std::forward<decltype(page)>(page));
            const bool more = seen.records > 0 && seen.current_page < seen.total_pages;
            return PageSeen{more ? std::to_string(seen.current_page + 1) : std::string(), seen.records};
        });
}

} // namespace vx_exchanges::kit
