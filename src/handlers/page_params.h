#pragma once
// Numbers and flags of page parameters, which always arrive as text.

#include <optional>
#include <string>

// Optional leading blanks, an optional sign and the decimal digits that follow; the rest is
// ignored. No digits (the empty text too) gives 0; values beyond int are clamped.
int PageInt(const std::string& text);
// The same rule for a decimal number ("-1.5e3xyz" reads -1500); 0 without a number.
double PageDouble(const std::string& text);
// Only the whole text "1" means yes.
bool PageFlag(const std::string& text);
// A strict number: the text must begin (after blanks) with an optional sign and a digit;
// none otherwise, or when the value does not fit an int.
std::optional<int> PageIntStrict(const std::string& text);

// A strict decimal: the text must begin (after blanks) with an optional sign and a decimal
// number ("2.5mm" reads 2.5); none otherwise, or when the value is not finite.
std::optional<double> PageDoubleStrict(const std::string& text);
