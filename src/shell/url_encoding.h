#pragma once
// Percent-encoding of URL texts: every byte of the UTF-8 form except the unreserved
// characters of RFC 3986 (letters, digits, "-._~") becomes "%XX", and the way back, which
// replaces every escape and refuses bytes that are not UTF-8.

#include <optional>
#include <string>

class EncodelStringAndURL {
public:
    static std::string URLEncodedString(const std::string& text);
    // None when the bytes are not UTF-8 or a "%" has no two hex digits after it; "+" stays.
    static std::optional<std::string> URLDecodedString(const std::string& text);
};
