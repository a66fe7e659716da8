#pragma once
// Numbers as the rotator protocol's clients write and read them: in the C form whatever the
// locale, as rotctld does. The log writes its degrees the same way.
#include <string>
#include <string_view>

namespace rotd {

// "%.2f" and "%f"; a value that shows as zero is shown without a minus sign.
std::string two_decimals(double v);
std::string six_decimals(double v);

// A decimal number as clients send it: C form, or a comma for the point (a client in a
// locale that writes one); the whole text, finite, a digit after the point or comma.
bool parse_decimal(std::string_view text, double& value);
bool parse_integer(std::string_view text, int& value);

}  // namespace rotd
