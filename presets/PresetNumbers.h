#pragma once

// The number texts of preset files. Presets travel between machines and hosts, so these never
// depend on the locale a host may have set for the process: they read and write as the "C" locale
// does.

#include <string>

namespace KVX {

// As std::stoi in base 10: leading white space, an optional sign, digits; trailing characters are
// ignored. Throws std::invalid_argument("invalid stoi argument") when there is no number and
// std::out_of_range("stoi argument out of range") when it does not fit an int.
int presetStoi(const std::string& text);

// As std::stof: the longest prefix (after white space) that reads as a float. Throws
// std::invalid_argument("invalid stof argument") when there is none and
// std::out_of_range("stof argument out of range") when it is outside the float range.
float presetStof(const std::string& text);

// printf "%f": six decimals, so 0.5 is "0.500000".
std::string presetDoubleText(double value);

}  // namespace KVX
