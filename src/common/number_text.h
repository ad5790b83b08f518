#pragma once
// The checks of typed number texts that the number alerts and the page's inputs share.

#include <string>

// Only ASCII digits (true for the empty text).
bool IsDigitText(const std::wstring& text);
// Only ASCII digits and points (true for the empty text).
bool IsDigitAndPointText(const std::wstring& text);
// Scans one number as the platform's scanner does: white space skipped, a sign, digits,
// with `decimal` a fraction and an exponent; true when only white space follows.
bool ScansAsWholeNumber(const std::wstring& text, bool decimal);
