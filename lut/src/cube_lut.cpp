#include "lut/cube_lut.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"

// The reader keeps the observable behaviour of the Cube LUT format 1.0 sample reader, which is
// written with std::getline and istringstream extraction, but parses from a large buffer with
// std::from_chars: stream extraction per value is several times too slow for 128-point lattices. The
// helpers below reproduce what the stream operations would have done, including their failure cases.

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCommentMarker = '#';
constexpr char kQuote = '"';

// The sample reader rejects a file whose first line break is not among its first 252 characters; the
// sniffing looks at one more after a carriage return.
constexpr std::size_t kSniffLength = 253;
constexpr int kLongestFirstLineIndex = 250;

// Chunks large enough that a 128-point lattice (about 57 MB) takes a few hundred reads or writes. Reads
// start small and grow, so that small files (and the fuzzer's inputs) do not pay for a large buffer.
constexpr std::size_t kFirstReadChunk = std::size_t{1} << 12;
constexpr std::size_t kReadChunk = std::size_t{1} << 18;
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// Whitespace as the "C" locale's isspace sees it, which is what stream extraction skips.
bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The istringstream operations the sample reader applies to one line.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // operator>>(std::string&): empty when only whitespace is left.
    std::string_view token() {
        skipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !isStreamSpace(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // operator>>(char&).
    bool extractChar(char& c) {
        skipSpace();
        if (pos_ == text_.size()) {
            return false;
        }
        c = text_[pos_++];
        return true;
    }

    // std::getline(line, out, delimiter): fails only when nothing at all is left to extract.
    bool getlineUntil(char delimiter, std::string& out) {
        out.clear();
        if (pos_ == text_.size()) {
            return false;
        }
        const std::size_t found = text_.find(delimiter, pos_);
        const std::size_t stop = found == std::string_view::npos ? text_.size() : found;
        out.assign(text_.substr(pos_, stop - pos_));
        pos_ = found == std::string_view::npos ? text_.size() : found + 1;
        return true;
    }

    // operator>>(float&) of libstdc++: the characters that can continue a decimal number are collected
    // (sign, digits, one point, an exponent after at least one mantissa digit) and the whole collection
    // must convert. On failure `value` becomes 0, or the largest float for a magnitude beyond it, except
    // when only whitespace was left, which leaves it untouched.
    bool extractFloat(float& value) {
        skipSpace();
        if (pos_ == text_.size()) {
            return false;
        }
        const char* const first = text_.data() + pos_;
        const char* const end = text_.data() + text_.size();
        const char* p = first;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        // The digits are also gathered into an integer for the fast conversion below; more than 19
        // of them would not fit, and that path is then left to std::from_chars.
        std::uint64_t mantissa = 0;
        int mantissaDigits = 0;
        int fractionDigits = 0;
        while (p < end && isDigit(*p)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            ++mantissaDigits;
            ++p;
        }
        if (p < end && *p == '.') {
            ++p;
            while (p < end && isDigit(*p)) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
                ++mantissaDigits;
                ++fractionDigits;
                ++p;
            }
        }
        bool exponentComplete = true;
        int exponent = 0;
        if (mantissaDigits > 0 && p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool negativeExponent = p < end && *p == '-';
            if (p < end && (*p == '+' || *p == '-')) {
                ++p;
            }
            exponentComplete = false;
            while (p < end && isDigit(*p)) {
                exponent = std::min(exponent * 10 + (*p - '0'), 100000);
                exponentComplete = true;
                ++p;
            }
            exponent = negativeExponent ? -exponent : exponent;
        }
        pos_ += static_cast<std::size_t>(p - first);

        // Clinger's fast path in single precision: a mantissa below 2^24 and a power of ten up to 10^10
        // are both exact floats, so one IEEE multiplication or division gives the correctly rounded
        // value, the same that strtof gives. Typical table values ("0.0123457") all take it.
        static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 24;
        constexpr int kExactPower = 10;
        const int power = exponent - fractionDigits;
        if (mantissaDigits > 0 && mantissaDigits <= 19 && exponentComplete && mantissa <= kExactMantissa &&
            power >= -kExactPower && power <= kExactPower) {
            const auto m = static_cast<float>(mantissa);
            const float magnitude = power >= 0 ? m * kPow10[power] : m / kPow10[-power];
            value = negative ? -magnitude : magnitude;
            return true;
        }
        return convertCollected(first, p, value);
    }

    // operator>>(int&): decimal digits after an optional sign; a magnitude beyond int fails with the
    // nearest limit stored, no digits fail with 0; only whitespace left leaves `value` untouched.
    bool extractInt(std::int32_t& value) {
        skipSpace();
        if (pos_ == text_.size()) {
            return false;
        }
        bool negative = false;
        if (text_[pos_] == '+' || text_[pos_] == '-') {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
        std::int64_t magnitude = 0;
        bool anyDigit = false;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            magnitude = std::min(kSaturated, magnitude * 10 + (text_[pos_] - '0'));
            anyDigit = true;
            ++pos_;
        }
        if (!anyDigit) {
            value = 0;
            return false;
        }
        const std::int64_t signedValue = negative ? -magnitude : magnitude;
        constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
        value = static_cast<std::int32_t>(std::clamp(signedValue, kLowest, kHighest));
        return signedValue >= kLowest && signedValue <= kHighest;
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size() && isStreamSpace(text_[pos_])) {
            ++pos_;
        }
    }

    static bool convertCollected(const char* first, const char* last, float& value) {
        // std::from_chars takes no leading plus sign, which the stream accepts.
        const char* digits = (first < last && *first == '+') ? first + 1 : first;
        float parsed = 0.0f;
        const std::from_chars_result result =
            std::from_chars(digits, last, parsed, std::chars_format::general);
        if (result.ec == std::errc() && result.ptr == last) {
            value = parsed;
            return true;
        }
        if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
            return convertOutOfRange(first, last, value);
        }
        value = 0.0f;
        return false;
    }

    // from_chars reports underflow as out of range, but the stream (strtof underneath) accepts it as 0
    // or a denormal; only overflow is a failure there.
    static bool convertOutOfRange(const char* first, const char* last, float& value) {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string text(first, last);
        const float converted = cLocale != nullptr ? strtof_l(text.c_str(), nullptr, cLocale)
                                                   : std::strtof(text.c_str(), nullptr);
        constexpr float kLargest = std::numeric_limits<float>::max();
        if (converted > kLargest || converted < -kLargest) {
            value = converted > 0.0f ? kLargest : -kLargest;
            return false;
        }
        value = converted;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// std::getline over an input stream read in large chunks. The stream's end-of-file flag is mirrored:
// it is raised when a line ran into the end of the data, and a line that finds no data at all fails.
class LineSource {
  public:
    explicit LineSource(std::istream& in) : in_(in), buffer_(kFirstReadChunk) {}

    // Up to `count` characters from the current position, without consuming them.
    std::string_view peek(std::size_t count) {
        while (end_ - begin_ < count && refill()) {
        }
        return {buffer_.data() + begin_, std::min(count, end_ - begin_)};
    }

    bool atEndOfFile() const { return endOfFile_; }

    // The view stays valid until the next call.
    bool getLine(char separator, std::string_view& line) {
        std::size_t scanned = 0;
        for (;;) {
            const char* const from = buffer_.data() + begin_;
            const void* const found = std::memchr(from + scanned, separator, end_ - begin_ - scanned);
            if (found != nullptr) {
                const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - from);
                line = std::string_view(from, length);
                begin_ += length + 1;
                return true;
            }
            scanned = end_ - begin_;
            if (!refill()) {
                endOfFile_ = true;
                line = std::string_view(buffer_.data() + begin_, end_ - begin_);
                begin_ = end_;
                return !line.empty();
            }
        }
    }

  private:
    // Moves the unread characters to the front, growing the buffer for a line longer than it, and reads
    // more. False when the stream has nothing more.
    bool refill() {
        if (exhausted_) {
            return false;
        }
        const std::size_t unread = end_ - begin_;
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
            begin_ = 0;
            end_ = unread;
        }
        if (end_ == buffer_.size() || buffer_.size() < kReadChunk) {
            buffer_.resize(buffer_.size() * 2);
        }
        in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
        const std::size_t got = static_cast<std::size_t>(in_.gcount());
        end_ += got;
        if (!in_) {
            exhausted_ = true;
        }
        return got > 0;
    }

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    bool endOfFile_ = false;
};

// The sample reader's ReadLine: the next line that is neither empty nor a comment. On the program's
// platform files are read in text mode, which drops the carriage return of a CR LF pair; dropping it
// here too keeps blank CR LF lines blank and carriage returns out of titles.
std::string_view readDataLine(LineSource& source, char separator, CubeLutStatus& status) {
    std::string_view line;
    while (line.empty() || line.front() == kCommentMarker) {
        if (source.atEndOfFile()) {
            status = CubeLutStatus::PrematureEndOfFile;
            break;
        }
        if (!source.getLine(separator, line)) {
            status = CubeLutStatus::ReadError;
            break;
        }
        if (separator == kLineFeed && !line.empty() && line.back() == kCarriageReturn) {
            line.remove_suffix(1);
        }
    }
    return line;
}

// Decides the line separator from the first line and reports a first line too long to be a Cube file.
char sniffSeparator(LineSource& source, CubeLutStatus& status) {
    const std::string_view head = source.peek(kSniffLength);
    std::size_t at = 0;
    const auto get = [&]() -> int {
        const int c = at < head.size() ? static_cast<unsigned char>(head[at]) : -1;
        ++at;
        return c;
    };
    for (int i = 0; i <= kLongestFirstLineIndex + 1; ++i) {
        const int c = get();
        if (c == kLineFeed) {
            return kLineFeed;
        }
        if (c == kCarriageReturn) {
            if (get() == kLineFeed) {
                return kLineFeed;
            }
            std::clog << "INFO: This file uses non-compliant line separator \\r (0x0D)" << std::endl;
            return kCarriageReturn;
        }
        if (i > kLongestFirstLineIndex) {
            status = CubeLutStatus::LineError;
            break;
        }
    }
    return kLineFeed;
}

// Reads three floats into `target` as the stream would, stopping at the first failure.
bool extractTriple(LineCursor& cursor, std::vector<float>& target) {
    for (float& value : target) {
        if (!cursor.extractFloat(value)) {
            return false;
        }
    }
    return true;
}

// The exact text std::to_chars gives in general notation with precision 6, which is also what printf's
// "%g" and the standard stream's default formatting give ("nan", "inf" and the sign of zero included).
// std::to_chars takes about 100 ns per number there, too slow for the 6.3 million numbers of a
// 128-point lattice, so the common case is done here in double precision: the float scaled to six
// integer digits is exact to about 1e-10, which decides the rounding except within a hair of a tie;
// those numbers, and magnitudes whose scale factor is not an exact double, go to std::to_chars.
char* formatGeneral6(char* out, char* limit, float value) {
    const auto fallback = [&] { return std::to_chars(out, limit, value, std::chars_format::general, 6).ptr; };
    // Powers of ten that are exact doubles.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kLargestExactPower = 22;
    constexpr double kTieMargin = 1e-6;
    if (!std::isfinite(value)) {
        return fallback();
    }
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (value == 0.0f) {
        *out++ = '0';
        return out;
    }
    const double magnitude = std::fabs(static_cast<double>(value));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The binary exponent times log10(2) (1233 / 4096) gives the decade or the one below; the loop
    // corrects it. Denormals (biased exponent 0) land outside the exact powers and take the fallback.
    const int exponent2 = static_cast<int>((bits >> 23) & 0xffu) - 127;
    int exponent10 = (exponent2 * 1233) >> 12;
    double scaled = 0.0;
    bool scaledToSixDigits = false;
    for (int attempt = 0; attempt < 3 && !scaledToSixDigits; ++attempt) {
        const int shift = 5 - exponent10;
        if (shift > kLargestExactPower || shift < -kLargestExactPower) {
            break;
        }
        scaled = shift >= 0 ? magnitude * kPow10[shift] : magnitude / kPow10[-shift];
        if (scaled < 1e5) {
            --exponent10;
        } else if (scaled >= 1e6) {
            ++exponent10;
        } else {
            scaledToSixDigits = true;
        }
    }
    if (!scaledToSixDigits) {
        return std::to_chars(out, limit, std::fabs(value), std::chars_format::general, 6).ptr;
    }
    const auto whole = static_cast<std::uint32_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < kTieMargin) {
        return std::to_chars(out, limit, std::fabs(value), std::chars_format::general, 6).ptr;
    }
    std::uint32_t digits = whole + (fraction > 0.5 ? 1u : 0u);
    if (digits == 1000000u) {
        digits = 100000u;
        ++exponent10;
    }
    char d[6];
    for (int i = 5; i >= 0; --i) {
        d[i] = static_cast<char>('0' + digits % 10u);
        digits /= 10u;
    }
    int significant = 6;
    while (significant > 1 && d[significant - 1] == '0') {
        --significant;
    }
    if (exponent10 < -4 || exponent10 >= 6) {
        *out++ = d[0];
        if (significant > 1) {
            *out++ = '.';
            out = std::copy(d + 1, d + significant, out);
        }
        *out++ = 'e';
        *out++ = exponent10 < 0 ? '-' : '+';
        const int e = exponent10 < 0 ? -exponent10 : exponent10;
        *out++ = static_cast<char>('0' + e / 10);
        *out++ = static_cast<char>('0' + e % 10);
        return out;
    }
    if (exponent10 >= 0) {
        const int integerDigits = exponent10 + 1;
        out = std::copy(d, d + integerDigits, out);
        if (significant > integerDigits) {
            *out++ = '.';
            out = std::copy(d + integerDigits, d + significant, out);
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent10; --i) {
        *out++ = '0';
    }
    return std::copy(d, d + significant, out);
}

// Writes through a large buffer; the file sees only whole chunks.
class ChunkWriter {
  public:
    // Longest text one number can take in general notation with 6 digits ("-1.17549e-38").
    static constexpr std::size_t kNumberRoom = 16;

    explicit ChunkWriter(platform::AtomicFile& out) : out_(out), buffer_(new char[kWriteChunk]) {}

    bool good() const { return out_.error() == 0; }

    void text(std::string_view s) {
        for (char c : s) {
            ensureRoom(1);
            buffer_[used_++] = c;
        }
    }

    void character(char c) {
        ensureRoom(1);
        buffer_[used_++] = c;
    }

    void number(float value) {
        ensureRoom(kNumberRoom);
        appendNumber(value);
    }

    void integer(std::size_t value) {
        ensureRoom(24);
        char* const at = buffer_.get() + used_;
        const std::to_chars_result result = std::to_chars(at, at + 24, value);
        used_ += static_cast<std::size_t>(result.ptr - at);
    }

    void row(const CubeLut::Row& values) {
        ensureRoom(3 * kNumberRoom + 3);
        appendNumber(values[0]);
        buffer_[used_++] = ' ';
        appendNumber(values[1]);
        buffer_[used_++] = ' ';
        appendNumber(values[2]);
        buffer_[used_++] = kLineFeed;
    }

    void flush() {
        if (used_ > 0) {
            out_.write(buffer_.get(), used_);
            used_ = 0;
        }
    }

  private:
    void ensureRoom(std::size_t count) {
        if (kWriteChunk - used_ < count) {
            flush();
        }
    }

    void appendNumber(float value) {
        char* const at = buffer_.get() + used_;
        used_ += static_cast<std::size_t>(formatGeneral6(at, at + kNumberRoom, value) - at);
    }

    platform::AtomicFile& out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// Lattice coordinate i of n points, computed in single precision as the identity lattice requires. A
// single point sits at 0 instead of the 0/0 the formula would give.
float latticeStep(std::int32_t i, std::int32_t n) {
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

}  // namespace

CubeLut::CubeLut()
    : status(CubeLutStatus::NotInitialized),
      dimension(3),
      size(0),
      domainMin{0.0f, 0.0f, 0.0f},
      domainMax{1.0f, 1.0f, 1.0f} {}

CubeLut::CubeLut(std::string lutTitle) : CubeLut() {
    title = std::move(lutTitle);
    size = 3;
    fillIdentity();
}

CubeLutStatus CubeLut::readCubeFile(const std::string& path) {
    std::ifstream in(path);
    if (!in.is_open()) {
        throw std::invalid_argument("File does not exist");
    }
    return readCubeStream(in);
}

CubeLutStatus CubeLut::readCubeStream(std::istream& in) {
    status = CubeLutStatus::OK;
    title.clear();
    domainMin = {0.0f, 0.0f, 0.0f};
    domainMax = {1.0f, 1.0f, 1.0f};
    table1D = Table1D();
    table3D = Table3D();

    LineSource source(in);
    const char separator = sniffSeparator(source, status);

    // The first table line is found by reading it; it is kept here instead of seeking back to it.
    std::string firstTableLine;
    bool sawTitle = false;
    bool sawDomainMin = false;
    bool sawDomainMax = false;
    bool sawSize = false;
    while (status == CubeLutStatus::OK) {
        const std::string_view line = readDataLine(source, separator, status);
        if (status != CubeLutStatus::OK) {
            break;
        }
        LineCursor cursor(line);
        const std::string_view keyword = cursor.token();
        // Table data starts with a digit, sign, point, comma or slash: the byte range the sample
        // reader tests with two string comparisons.
        if (keyword > "+" && keyword < ":") {
            firstTableLine.assign(line);
            break;
        }
        bool extracted = true;
        if (keyword == "TITLE" && !sawTitle) {
            sawTitle = true;
            char opening = 0;
            if (!cursor.extractChar(opening) || opening != kQuote) {
                status = CubeLutStatus::TitleMissingQuote;
                break;
            }
            extracted = cursor.getlineUntil(kQuote, title);
        } else if (keyword == "DOMAIN_MIN" && !sawDomainMin) {
            sawDomainMin = true;
            extracted = extractTriple(cursor, domainMin);
        } else if (keyword == "DOMAIN_MAX" && !sawDomainMax) {
            sawDomainMax = true;
            extracted = extractTriple(cursor, domainMax);
        } else if ((keyword == "LUT_1D_SIZE" || keyword == "LUT_3D_SIZE") && !sawSize) {
            sawSize = true;
            const bool is1D = keyword == "LUT_1D_SIZE";
            std::int32_t n = 0;
            cursor.extractInt(n);
            dimension = is1D ? 1 : 3;
            size = n;
            if (n < 2 || n > (is1D ? kMaxSize1D : kMaxSize3D)) {
                status = CubeLutStatus::LUTSizeOutOfRange;
                break;
            }
            if (is1D) {
                table1D.assign(static_cast<std::size_t>(n), Row{});
            } else {
                const auto count = static_cast<std::size_t>(n);
                table3D.assign(count, std::vector<std::vector<Row>>(count, std::vector<Row>(count)));
            }
        } else {
            status = CubeLutStatus::UnknownOrRepeatedKeyword;
            break;
        }
        if (!extracted) {
            status = CubeLutStatus::ReadError;
            break;
        }
    }

    if (status == CubeLutStatus::OK && !sawSize) {
        status = CubeLutStatus::LUTSizeOutOfRange;
    } else if (status == CubeLutStatus::OK) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (domainMax[c] <= domainMin[c]) {
                status = CubeLutStatus::DomainBoundsReversed;
            }
        }
    }

    bool firstLinePending = true;
    const auto nextRow = [&]() -> Row {
        if (firstLinePending) {
            firstLinePending = false;
            return parseRgbTriple(firstTableLine);
        }
        const std::string_view line = readDataLine(source, separator, status);
        // A line that could not be read is no table data; parsing it would hide the read status.
        return status == CubeLutStatus::OK ? parseRgbTriple(line) : Row{0.0f, 0.0f, 0.0f};
    };
    if (!table1D.empty()) {
        for (std::size_t i = 0; i < table1D.size() && status == CubeLutStatus::OK; ++i) {
            table1D[i] = nextRow();
        }
    } else {
        // Red changes fastest in the file, so one blue plane of the file is spread over N^2 blocks of
        // the table. It is parsed into one block first and then scattered in a tight loop, which keeps
        // the cache misses of the scatter from stalling the parsing.
        const std::size_t n = table3D.size();
        std::vector<Row> plane(n * n);
        for (std::size_t b = 0; b < n && status == CubeLutStatus::OK; ++b) {
            std::size_t filled = 0;
            while (filled < plane.size() && status == CubeLutStatus::OK) {
                plane[filled++] = nextRow();
            }
            for (std::size_t i = 0; i < filled; ++i) {
                table3D[i % n][i / n][b] = plane[i];
            }
        }
    }
    return status;
}

CubeLut::Row CubeLut::parseRgbTriple(std::string_view line) {
    Row row{0.0f, 0.0f, 0.0f};
    LineCursor cursor(line);
    for (float& value : row) {
        if (!cursor.extractFloat(value)) {
            status = CubeLutStatus::CouldNotParseTableData;
            break;
        }
    }
    return row;
}

CubeLutStatus CubeLut::writeCubeFile(const std::string& path, int* systemError) {
    int unreported = 0;
    int& failedCall = systemError != nullptr ? *systemError : unreported;
    failedCall = 0;
    // The file is replaced whole when everything is written: a full disk or a second process writing
    // the same path never leaves a truncated or mixed table where a good one was.
    platform::AtomicFile out(path);
    if (!out.isOpen()) {
        failedCall = out.error();
        throw std::invalid_argument("Error when creating file");
    }
    if (status != CubeLutStatus::OK) {
        // A table that holds no result must not replace a file the user already has; where there is none,
        // the empty file marks the failed export.
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) {
            out.commit();
        }
        return status;
    }

    ChunkWriter writer(out);
    if (!title.empty()) {
        writer.text("TITLE \"");
        writer.text(title);
        writer.text("\"\n");
    }
    writer.text("DOMAIN_MIN");
    for (float bound : domainMin) {
        writer.character(' ');
        writer.number(bound);
    }
    writer.text("\nDOMAIN_MAX");
    for (float bound : domainMax) {
        writer.character(' ');
        writer.number(bound);
    }
    writer.text("\n# in/out colorspace: ");
    writer.text(colorSpace);
    writer.text("\n\n");

    // Rows stop at the first failed chunk; the commit then fails and gives WriteError below.
    if (!table1D.empty()) {
        writer.text("LUT_1D_SIZE ");
        writer.integer(table1D.size());
        writer.character(kLineFeed);
        for (std::size_t i = 0; i < table1D.size() && writer.good(); ++i) {
            writer.row(table1D[i]);
        }
    } else {
        const std::size_t n = table3D.size();
        writer.text("LUT_3D_SIZE ");
        writer.integer(n);
        writer.character(kLineFeed);
        // Rows of one blue plane sit in N^2 separate blocks; gathering the plane first in a tight loop
        // lets the memory loads overlap instead of each stalling the formatting.
        std::vector<Row> plane(n * n);
        for (std::size_t b = 0; b < n && writer.good(); ++b) {
            for (std::size_t g = 0; g < n; ++g) {
                for (std::size_t r = 0; r < n; ++r) {
                    plane[g * n + r] = table3D[r][g][b];
                }
            }
            for (const Row& row : plane) {
                writer.row(row);
            }
        }
    }
    writer.flush();
    const bool committed = out.commit();
    failedCall = out.error();
    return committed ? CubeLutStatus::OK : CubeLutStatus::WriteError;
}

void CubeLut::setEntry(std::int32_t index, float r, float g, float b) {
    if (index < 0) {
        return;
    }
    const Row row{r, g, b};
    if (dimension == 1) {
        if (static_cast<std::size_t>(index) < table1D.size()) {
            table1D[static_cast<std::size_t>(index)] = row;
        }
        return;
    }
    if (dimension != 3 || size <= 0) {
        return;
    }
    const auto n = static_cast<std::size_t>(size);
    const auto linear = static_cast<std::size_t>(index);
    const std::size_t blue = linear / (n * n);
    const std::size_t green = (linear - blue * n * n) / n;
    const std::size_t red = linear - blue * n * n - green * n;
    // The size may have been changed since the table was built; never write outside it.
    if (red < table3D.size() && green < table3D[red].size() && blue < table3D[red][green].size()) {
        table3D[red][green][blue] = row;
    }
}

std::int32_t CubeLut::entryCount() const {
    if (dimension == 1) {
        return size;
    }
    const std::int64_t n = size;
    const std::int64_t count = n * n * n;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void CubeLut::flattenTable(float* out) const {
    const std::size_t n = table3D.size();
    for (std::size_t b = 0; b < n; ++b) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t r = 0; r < n; ++r) {
                const Row& row = table3D[r][g][b];
                *out++ = row[0];
                *out++ = row[1];
                *out++ = row[2];
            }
        }
    }
}

void CubeLut::fillIdentity() {
    table1D = Table1D();
    table3D = Table3D();
    const std::int32_t n = size;
    if (n > 0) {
        const auto count = static_cast<std::size_t>(n);
        if (dimension == 3) {
            table3D.assign(count, std::vector<std::vector<Row>>(count, std::vector<Row>(count)));
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t g = 0; g < n; ++g) {
                    for (std::int32_t b = 0; b < n; ++b) {
                        table3D[static_cast<std::size_t>(r)][static_cast<std::size_t>(g)]
                               [static_cast<std::size_t>(b)] = {latticeStep(r, n), latticeStep(g, n),
                                                                latticeStep(b, n)};
                    }
                }
            }
        } else {
            table1D.resize(count);
            for (std::int32_t i = 0; i < n; ++i) {
                const float step = latticeStep(i, n);
                table1D[static_cast<std::size_t>(i)] = {step, step, step};
            }
        }
    }
    status = CubeLutStatus::OK;
}
