/*
 * Formats numbers with std::to_chars, which ignores the locale, and builds each string from the
 * returned end pointer because no terminating zero is written.
 */
#include "common/NumberText.h"

#include <charconv>

namespace NumberText {

std::string shortest(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string general(double value, int significantDigits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general,
                                      significantDigits);
    return std::string(buffer, result.ptr);
}

}  // namespace NumberText
