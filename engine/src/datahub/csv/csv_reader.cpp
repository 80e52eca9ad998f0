#include "zorvane/datahub/csv/detail/csv_reader.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include <fmt/format.h>

#include "vx_core/utils/utf8.hpp"

namespace zorvane::datahub::csv::detail {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Named like the row errors, so a run over several files says which one.
std::string os_error(const std::string& path, int code) {
    return fmt::format("{}: {} (os error {})", path, std::strerror(code), code);
}

constexpr std::string_view kIntEmpty = "cannot parse integer from empty string";
constexpr std::string_view kIntInvalid = "invalid digit found in string";
constexpr std::string_view kIntTooLarge = "number too large to fit in target type";
constexpr std::string_view kIntTooSmall = "number too small to fit in target type";
constexpr std::string_view kFloatEmpty = "cannot parse float from empty string";
constexpr std::string_view kFloatInvalid = "invalid float literal";

bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits with an optional fraction (at least one digit in all) and an
// optional exponent with at least one digit.
bool is_decimal_literal(std::string_view s) noexcept {
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++mantissa_digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++mantissa_digits;
        }
    }
    if (mantissa_digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
    }
    return i == s.size();
}

// A plain decimal ("42006.44") of at most 15 digits in all: its digits as an
// integer and a power of ten are both exact doubles, so one division rounds
// it correctly, to the very value from_chars gives. Others: none.
std::optional<double> exact_plain_decimal(std::string_view s) noexcept {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    std::size_t count = 0;
    std::size_t fraction = 0;
    bool point = false;
    for (const char c : s) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c) || ++count > 15)
            return std::nullopt;
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        fraction += point ? 1 : 0;
    }
    return static_cast<double>(digits) / kPowers[fraction];
}

} // namespace

Result<std::string> read_file(const std::string& path) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return fail(os_error(path, errno));
    std::string text;
    // Sized once: growing by doubling would copy the text over and over and
    // hold up to three times its size at the peak.
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get()))
                return fail(os_error(path, errno != 0 ? errno : EIO));
            break;
        }
    }
    return text;
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF"))
        pos_ = 3;
    // Fields are split at ASCII bytes only, so a valid text has valid fields.
    valid_utf8_ = vx_core::utils::valid_utf8_prefix(text_) == text_.size();
}

Result<bool> CsvReader::next(std::vector<std::string>& out) {
    std::vector<std::string_view> views;
    auto more = next(views);
    if (!more || !*more)
        return more;
    out.resize(views.size());
    for (std::size_t i = 0; i < views.size(); ++i)
        out[i].assign(views[i]);
    return true;
}

Result<bool> CsvReader::next(std::vector<std::string_view>& out) {
    // Empty lines hold no record.
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
        if (text_[pos_] == '\n')
            ++line_;
        ++pos_;
    }
    if (pos_ >= text_.size())
        return false;

    const std::size_t record_byte = pos_;
    const std::uint64_t record_line = line_;
    quoted_.clear();
    unquoted_.clear();
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    // Where unquoted text, or whatever follows a closing quote, ends: the
    // next delimiter or line end.
    const auto end_of_field = [&] {
        while (pos_ < size && data[pos_] != ',' && data[pos_] != '\n' && data[pos_] != '\r')
            ++pos_;
    };
    std::size_t count = 0;
    for (;;) {
        if (count == out.size())
            out.emplace_back();
        if (pos_ < size && data[pos_] == '"') {
            const std::size_t offset = unquoted_.size();
            ++pos_;
            while (pos_ < size) {
                const char c = data[pos_];
                if (c == '"') {
                    if (pos_ + 1 < size && data[pos_ + 1] == '"') {
                        unquoted_.push_back('"');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c == '\n')
                    ++line_;
                unquoted_.push_back(c);
                ++pos_;
            }
            const std::size_t start = pos_;
            end_of_field();
            unquoted_.append(data + start, pos_ - start);
            // Its view is made once the buffer no longer moves.
            quoted_.push_back(Quoted{count, offset, unquoted_.size() - offset});
        } else {
            const std::size_t start = pos_;
            end_of_field();
            out[count] = text_.substr(start, pos_ - start);
        }
        ++count;

        if (pos_ < size && data[pos_] == ',') {
            ++pos_;
            continue;
        }
        if (pos_ < size) {
            if (data[pos_] == '\r' && pos_ + 1 < size && data[pos_ + 1] == '\n')
                ++pos_;
            if (data[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        break;
    }
    out.resize(count);
    for (const Quoted& quoted : quoted_)
        out[quoted.field] = std::string_view(unquoted_).substr(quoted.offset, quoted.size);

    for (std::size_t i = 0; i < count && !valid_utf8_; ++i) {
        const std::size_t valid = vx_core::utils::valid_utf8_prefix(out[i]);
        if (valid != out[i].size())
            return fail(fmt::format(
                "CSV parse error: record {} (line {}, field: {}, byte: {}): invalid utf-8: invalid UTF-8 in field {} "
                "near byte index {}",
                record_, record_line, i, record_byte, i, valid));
    }
    if (!have_first_length_) {
        have_first_length_ = true;
        first_length_ = count;
    } else if (count != first_length_) {
        return fail(fmt::format("CSV error: record {} (line: {}, byte: {}): found record with {} fields, but the "
                                "previous record has {} fields",
                                record_, record_line, record_byte, count, first_length_));
    }
    ++record_;
    record_line_ = record_line;
    return true;
}

Result<std::int64_t> parse_i64(std::string_view text) {
    if (text.empty())
        return fail(std::string(kIntEmpty));
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1)
            return fail(std::string(kIntInvalid));
    }
    // Accumulated negatively so that the minimum fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i]))
            return fail(std::string(kIntInvalid));
        const std::int64_t digit = text[i] - '0';
        if (value < kMin / 10 || value * 10 < kMin + digit)
            return fail(std::string(negative ? kIntTooSmall : kIntTooLarge));
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin)
            return fail(std::string(kIntTooLarge));
        value = -value;
    }
    return value;
}

Result<std::uint64_t> parse_u64(std::string_view text) {
    if (text.empty())
        return fail(std::string(kIntEmpty));
    std::size_t i = text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return fail(std::string(kIntInvalid));
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i]))
            return fail(std::string(kIntInvalid));
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > kMax / 10 || value * 10 > kMax - digit)
            return fail(std::string(kIntTooLarge));
        value = value * 10 + digit;
    }
    return value;
}

Result<double> parse_f64(std::string_view text) {
    if (text.empty())
        return fail(std::string(kFloatEmpty));
    bool negative = false;
    std::string_view body = text;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (iequals(body, "inf") || iequals(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (iequals(body, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (!is_decimal_literal(body))
        return fail(std::string(kFloatInvalid));
    if (const auto exact = exact_plain_decimal(body))
        return negative ? -*exact : *exact;

    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinity and too small zero or a subnormal, as
        // strtod rounds them.
        const std::string copy(body);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return fail(std::string(kFloatInvalid));
    }
    return negative ? -value : value;
}

} // namespace zorvane::datahub::csv::detail
