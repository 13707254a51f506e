#pragma once

// The number texts of preset files. Presets travel between machines and hosts, so these never
// depend on the locale a host may have set for the process: they read and write as the "C" locale
// does.

#include <stdexcept>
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

// A member of a preset whose text is no value of its kind. what() is the sentence a message quotes,
// naming the member and its text (a long text cut after 40 bytes, with "..."):
//   the value of contrast_exposure, "abc", is not a number
// The text is quoted so that blanks around it show; the reader's own wording ("invalid stof
// argument") never reaches the user.
class PresetValueError : public std::invalid_argument {
  public:
    // `problem` completes the sentence: "is not a number", "is out of range", ...
    PresetValueError(std::string memberName, const std::string& text, const std::string& problem);
    const std::string& memberName() const noexcept { return memberName_; }

  private:
    std::string memberName_;
};

// presetStoi of a member's text; no number gives PresetValueError "is not a whole number", one
// beyond the int range "is out of range".
int presetMemberInt(const std::string& memberName, const std::string& text);

// presetStof of a member's text; no number, and "nan" (which reads as a float but is no value a
// look can hold: every pixel would come out NaN), give PresetValueError "is not a number", one
// beyond the float range "is out of range".
float presetMemberFloat(const std::string& memberName, const std::string& text);

}  // namespace KVX
