#pragma once

// A small reader for plain CSV: comma-separated, double-quote quoting (a
// doubled quote inside a quoted field is one quote), records ended by LF, CR
// or CRLF, empty lines skipped, no header, and every record with the field
// count of the first. Fields are not trimmed and must be UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/error.hpp"

namespace zorvane::datahub::csv::detail {

// The whole file; fails with the path and the operating system's error text,
// e.g. "candles.csv: No such file or directory (os error 2)".
Result<std::string> read_file(const std::string& path);

// Reads records out of text that outlives the reader.
class CsvReader {
public:
    explicit CsvReader(std::string_view text);

    // The next record's fields into out (whose strings are reused); false at
    // the end of the input.
    Result<bool> next(std::vector<std::string>& out);

    // The same as views, valid until the next call: into the text, or for a
    // quoted field into the reader's own buffer.
    Result<bool> next(std::vector<std::string_view>& out);

    // The line (from 1) on which the record last returned by next began.
    std::uint64_t line() const noexcept { return record_line_; }

private:
    // A quoted field of the current record: its text in unquoted_.
    struct Quoted {
        std::size_t field;
        std::size_t offset;
        std::size_t size;
    };

    std::string_view text_;
    // Whether the whole text is valid UTF-8, so that no field needs a look.
    bool valid_utf8_ = false;
    std::vector<Quoted> quoted_;
    std::string unquoted_;
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t record_line_ = 0;
    std::uint64_t record_ = 0;
    bool have_first_length_ = false;
    std::size_t first_length_ = 0;
};

// Number parsers with the strict rules of the files: no blanks, an optional
// sign, plain decimal digits (floats with an optional fraction and exponent,
// or inf / infinity / nan). Errors are the parsers' texts.
Result<std::int64_t> parse_i64(std::string_view text);
Result<std::uint64_t> parse_u64(std::string_view text);
Result<double> parse_f64(std::string_view text);

} // namespace zorvane::datahub::csv::detail
