/*
 * Reads and writes preset numbers in the "C" locale through strtol_l, strtof_l and std::to_chars.
 * Parse failures are wrapped in PresetValueError sentences that name the member and quote its
 * text. presetMemberInt and presetMemberFloat translate the std::stoi-style exceptions of
 * presetStoi and presetStof into that wording.
 */
#include "PresetNumbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace KVX {

namespace {

locale_t classicLocale() {
    // Created once on first use and kept for the life of the process; every parse shares it.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A hand-edited member can hold a whole paragraph; a message quotes its beginning.
constexpr std::size_t kQuotedTextLimit = 40;

// The text as a message quotes it, cut at a character boundary of UTF-8.
std::string quotedText(const std::string& text) {
    if (text.size() <= kQuotedTextLimit) {
        return "\"" + text + "\"";
    }
    std::size_t cut = kQuotedTextLimit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
    // first byte. For example, a two-byte character in bytes 39 and 40 gives cut 39, and both of
    // its bytes are left out.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "\"" + text.substr(0, cut) + "...\"";
}

std::string valueSentence(const std::string& memberName, const std::string& text,
                          const std::string& problem) {
    return "the value of " + memberName + ", " + quotedText(text) + ", " + problem;
}

constexpr const char* kNotAWholeNumber = "is not a whole number";
constexpr const char* kNotANumber = "is not a number";
constexpr const char* kOutOfRange = "is out of range";

}  // namespace

int presetStoi(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // errno is cleared so that ERANGE can only come from this call, and restored afterwards so
    // callers see it unchanged.
    const int savedErrno = errno;
    errno = 0;
    const long value = ::strtol_l(start, &end, 10, classicLocale());
    const bool overflow = errno == ERANGE;
    errno = savedErrno;
    // No digits consumed: "abc" or "" leaves end at start, while "12abc" reads 12.
    if (end == start) {
        throw std::invalid_argument("invalid stoi argument");
    }
    // long can be wider than int, so a value strtol accepts, such as 3000000000, can still exceed
    // the int range.
    if (overflow || value < INT_MIN || value > INT_MAX) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int>(value);
}

float presetStof(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const float value = ::strtof_l(start, &end, classicLocale());
    const bool outOfRange = errno == ERANGE;
    errno = savedErrno;
    if (end == start) {
        throw std::invalid_argument("invalid stof argument");
    }
    if (outOfRange) {
        throw std::out_of_range("stof argument out of range");
    }
    return value;
}

PresetValueError::PresetValueError(std::string memberName, const std::string& text,
                                   const std::string& problem)
    : std::invalid_argument(valueSentence(memberName, text, problem)), memberName_(std::move(memberName)) {}

int presetMemberInt(const std::string& memberName, const std::string& text) {
    try {
        return presetStoi(text);
    } catch (const std::out_of_range&) {
        throw PresetValueError(memberName, text, kOutOfRange);
    } catch (const std::invalid_argument&) {
        throw PresetValueError(memberName, text, kNotAWholeNumber);
    }
}

float presetMemberFloat(const std::string& memberName, const std::string& text) {
    float value = 0.0f;
    try {
        value = presetStof(text);
    } catch (const std::out_of_range&) {
        throw PresetValueError(memberName, text, kOutOfRange);
    } catch (const std::invalid_argument&) {
        throw PresetValueError(memberName, text, kNotANumber);
    }
    // strtof accepts "nan" without error, so it is checked after the parse.
    if (std::isnan(value)) {
        throw PresetValueError(memberName, text, kNotANumber);
    }
    return value;
}

std::string presetDoubleText(double value) {
    // Wide enough for "%f" of the largest double (309 digits, sign, point, six decimals).
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // to_chars reports a buffer that is too small through ec; that becomes a length_error rather
    // than a cut text.
    if (written.ec != std::errc()) {
        throw std::length_error("double does not fit its text buffer");
    }
    return std::string(buffer, written.ptr);
}

}  // namespace KVX
