// The number texts of preset files: version numbers read as std::stoi does, look values read as
// std::stof does and written as printf "%f" does, with the messages the user may be shown.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "PresetNumbers.h"
#include "scoped_environment.h"

namespace {

// Whether a row reads to a value or must throw, and if so which standard exception.
enum class Outcome { Value, Invalid, OutOfRange };

struct StoiRow {
    const char* text;
    Outcome outcome;
    int value;
};

TEST(PresetNumbers, VersionTextsReadAsStoi) {
    // Parsing skips leading white space, takes an optional sign, then reads base-10 digits until
    // the first other character. "0x10" therefore gives 0, and ".5" and " " have no digit at all.
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    const StoiRow rows[] = {
        {"2", Outcome::Value, 2},
        {"-1", Outcome::Value, -1},
        {"+3", Outcome::Value, 3},
        {"  12", Outcome::Value, 12},
        {"\n7", Outcome::Value, 7},
        {"2.9", Outcome::Value, 2},
        {"1abc", Outcome::Value, 1},
        {"0x10", Outcome::Value, 0},  // base 10 only
        {"2147483647", Outcome::Value, 2147483647},
        {"-2147483648", Outcome::Value, -2147483647 - 1},
        {"", Outcome::Invalid, 0},
        {"abc", Outcome::Invalid, 0},
        {"-", Outcome::Invalid, 0},
        {" ", Outcome::Invalid, 0},
        {".5", Outcome::Invalid, 0},
        {"2147483648", Outcome::OutOfRange, 0},
        {"-2147483649", Outcome::OutOfRange, 0},
        {"99999999999999999999999", Outcome::OutOfRange, 0},
    };
    // Refusals are checked for both the exception type and the exact what() text, because these
    // texts can reach the user.
    for (const StoiRow& row : rows) {
        switch (row.outcome) {
            case Outcome::Value:
                EXPECT_EQ(KVX::presetStoi(row.text), row.value) << row.text;
                break;
            case Outcome::Invalid:
                try {
                    KVX::presetStoi(row.text);
                    ADD_FAILURE() << "no exception for \"" << row.text << '"';
                } catch (const std::invalid_argument& e) {
                    EXPECT_STREQ(e.what(), "invalid stoi argument") << row.text;
                }
                break;
            case Outcome::OutOfRange:
                try {
                    KVX::presetStoi(row.text);
                    ADD_FAILURE() << "no exception for \"" << row.text << '"';
                } catch (const std::out_of_range& e) {
                    EXPECT_STREQ(e.what(), "stoi argument out of range") << row.text;
                }
                break;
        }
    }
}

struct StofRow {
    const char* text;
    Outcome outcome;
    float value;
};

TEST(PresetNumbers, LookValuesReadAsStofToSinglePrecision) {
    // Values outside float's range are refused, both above its maximum (1e39) and below its
    // smallest denormal (1e-50). Hexadecimal text is read as well: "0x1p3" is 1 times 2^3, which
    // is 8. "e5" has no digits before its exponent.
    const StofRow rows[] = {
        {"0.500000", Outcome::Value, 0.5f},
        // 0.1 has no exact binary form: the float nearest the text, not the double.
        {"0.100000", Outcome::Value, 0.1f},
        {"-1.250000", Outcome::Value, -1.25f},
        {"1.000000", Outcome::Value, 1.0f},
        {"16777217.000000", Outcome::Value, 16777216.0f},  // 2^24 + 1 rounds to even
        {"  2.5", Outcome::Value, 2.5f},
        {"+2.5", Outcome::Value, 2.5f},
        {"2.5abc", Outcome::Value, 2.5f},
        {"1e3", Outcome::Value, 1000.0f},
        {".5", Outcome::Value, 0.5f},
        {"7", Outcome::Value, 7.0f},
        {"0x1p3", Outcome::Value, 8.0f},
        {"inf", Outcome::Value, std::numeric_limits<float>::infinity()},
        {"-inf", Outcome::Value, -std::numeric_limits<float>::infinity()},
        {"", Outcome::Invalid, 0.0f},
        {"abc", Outcome::Invalid, 0.0f},
        {"-", Outcome::Invalid, 0.0f},
        {"e5", Outcome::Invalid, 0.0f},
        {"1e39", Outcome::OutOfRange, 0.0f},
        {"-1e39", Outcome::OutOfRange, 0.0f},
        {"1e-50", Outcome::OutOfRange, 0.0f},
    };
    for (const StofRow& row : rows) {
        switch (row.outcome) {
            case Outcome::Value:
                EXPECT_EQ(KVX::presetStof(row.text), row.value) << row.text;
                break;
            case Outcome::Invalid:
                try {
                    KVX::presetStof(row.text);
                    ADD_FAILURE() << "no exception for \"" << row.text << '"';
                } catch (const std::invalid_argument& e) {
                    EXPECT_STREQ(e.what(), "invalid stof argument") << row.text;
                }
                break;
            case Outcome::OutOfRange:
                try {
                    KVX::presetStof(row.text);
                    ADD_FAILURE() << "no exception for \"" << row.text << '"';
                } catch (const std::out_of_range& e) {
                    EXPECT_STREQ(e.what(), "stof argument out of range") << row.text;
                }
                break;
        }
    }
    // NaN is accepted, and is checked with isnan because NaN never compares equal, even to itself.
    EXPECT_TRUE(std::isnan(KVX::presetStof("nan")));
}

TEST(PresetNumbers, LookValuesAreWrittenWithSixDecimals) {
    // Six decimals are rounded from the double, so 1e-7 writes as all zeros, while -0.0 keeps its
    // sign.
    const std::pair<double, const char*> rows[] = {
        {0.5, "0.500000"},
        {1.0, "1.000000"},
        {0.1, "0.100000"},
        {-0.25, "-0.250000"},
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {1e-7, "0.000000"},
        // Rounded from the stored double, which lies just above 2.0000005 (Python: '%f' % 2.0000005).
        {2.0000005, "2.000001"},
        {2.0000015, "2.000002"},
        {123456.789, "123456.789000"},
        {1e20, "100000000000000000000.000000"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : rows) {
        EXPECT_EQ(KVX::presetDoubleText(value), text) << value;
    }
    // The largest double has 309 integer digits, and the point plus six decimals add 7 characters.
    EXPECT_EQ(KVX::presetDoubleText(std::numeric_limits<double>::max()).size(), 309u + 7u);
}

// Hosts may switch the process to the user's locale; a preset written in a German session must
// still read in an English one, so the decimal separator stays a point.
TEST(PresetNumbers, NumberTextsIgnoreTheProcessLocale) {
    // The name is copied into a string because later setlocale calls may overwrite the text it
    // returned. Declared after `env` and `locales`, it is destroyed first, so the locale is
    // restored before LOCPATH or the compiled locale go away.
    struct RestoreLocale {
        std::string name = std::setlocale(LC_ALL, nullptr);
        ~RestoreLocale() { std::setlocale(LC_ALL, name.c_str()); }
    };
    testenv::TempFolder locales;
    testenv::ScopedEnvironment env;
    const RestoreLocale restore;
    // setlocale returns null when the named locale is unavailable.
    bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Without an installed German locale, one is compiled for this test where the system can.
    if (!switched) {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + locales.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            // Under glibc, LOCPATH directs locale lookup to the freshly compiled folder.
            env.set("LOCPATH", locales.path());
            switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no German locale installed and none can be compiled";
    }
    // Confirms the switch took effect; a German locale uses a comma as its decimal separator.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(KVX::presetDoubleText(0.5), "0.500000");
    EXPECT_EQ(KVX::presetStof("0.500000"), 0.5f);
    // Parsing stops at the comma and reads only "0", which shows the point is the only separator
    // accepted.
    EXPECT_EQ(KVX::presetStof("0,5"), 0.0f);
    EXPECT_EQ(KVX::presetStoi(" 12"), 12);
}

}  // namespace
