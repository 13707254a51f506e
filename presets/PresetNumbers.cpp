#include "PresetNumbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <stdexcept>
#include <system_error>

namespace KVX {

namespace {

locale_t classicLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

int presetStoi(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const long value = ::strtol_l(start, &end, 10, classicLocale());
    const bool overflow = errno == ERANGE;
    errno = savedErrno;
    if (end == start) {
        throw std::invalid_argument("invalid stoi argument");
    }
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

std::string presetDoubleText(double value) {
    // Wide enough for "%f" of the largest double (309 digits, sign, point, six decimals).
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) {
        throw std::length_error("double does not fit its text buffer");
    }
    return std::string(buffer, written.ptr);
}

}  // namespace KVX
