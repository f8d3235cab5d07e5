#pragma once
#include <string>

// Numbers as text for files, the same whatever the process locale: a host that
// switched LC_NUMERIC to a decimal-comma locale must not change what we write.
namespace NumberText {

// The shortest text that reads back as the same float.
std::string shortest(float value);

// The C locale's "%.*g" text with that many significant digits.
std::string general(double value, int significantDigits);

}  // namespace NumberText
