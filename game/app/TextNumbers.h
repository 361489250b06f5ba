// Numbers read from the start of a wide text line, the way the profile and text
// files store them: leading white space, an optional sign, then digits (or a
// decimal) up to the first other character; 0 when there is no number.
#pragma once

#include <cstdint>
#include <string>

// Saturates at the ends of the 32-bit range.
int32_t ReadLeadingInt(const std::u16string& text);
// 0 for anything that is not a finite number.
double ReadLeadingDouble(const std::u16string& text);
