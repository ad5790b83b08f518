/*
 * Escaping works byte by byte and accepts any input, while decoding first undoes all escapes and
 * then checks the collected bytes as a whole, so a text holding malformed UTF-8 can be encoded but
 * does not decode again.
 */
#include "shell/url_encoding.h"

#include "common/hex_codecs.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length;
        // Bounds for the second byte only; later ones take the full 0x80 to 0xBF. After lead 0xE0
        // a second byte of 0x9F is refused as overlong, after 0xED one of 0xA0 as a surrogate.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Stray continuation bytes, 0xC0 and 0xC1 (overlong only) and leads from 0xF5 up.
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string EncodelStringAndURL::URLEncodedString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out.push_back(c);
        } else {
            AppendPercentEscape(out, byte);
        }
    }
    return out;
}

std::optional<std::string> EncodelStringAndURL::URLDecodedString(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 fails, while "%41" passes.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Only now, since one character may span several escapes, as in "%C3%A9".
    if (!IsWellFormedUtf8(bytes)) return std::nullopt;
    return bytes;
}
