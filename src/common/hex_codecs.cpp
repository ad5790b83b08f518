#include "common/hex_codecs.h"

#include <cstring>
#include <memory>

#include "common/error_code.h"

namespace {

std::string RecordToHex(const void* record, size_t size) {
    return BinToHexString(std::string(static_cast<const char*>(record), size), 1);
}

void HexToRecord(const std::string& hex, void* record, size_t size) {
    const std::string bytes = HexStringToBin(hex);
    if (bytes.size() >= size) std::memcpy(record, bytes.data(), size);
}

}  // namespace

char NibbleToHexChar(unsigned value) {
    if (value < 10) return static_cast<char>('0' + value);
    if (value < 16) return static_cast<char>('A' + value - 10);
    return '\0';
}

void AppendPercentEscape(std::string& out, unsigned char byte) {
    out.push_back('%');
    out.push_back(NibbleToHexChar(byte >> 4));
    out.push_back(NibbleToHexChar(byte & 15));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int HexCharValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

int Utf8SequenceLength(unsigned char lead) {
    if (lead <= 0x7F) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xF8 && lead <= 0xFB) return 5;
    if (lead >= 0xFC && lead <= 0xFD) return 6;
    return -1;
}

int StrToHex(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return ReportError(kErrHexNullArgument, L"StrToHex");
    if (*text == '\0') return ReportError(kErrHexLength, L"StrToHex");
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        *out++ = NibbleToHexChar(byte >> 4);
        *out++ = NibbleToHexChar(byte & 15);
    }
    *out = '\0';
    return 0;
}

int HexToStr(const char* hex, char* out) {
    if (hex == nullptr || out == nullptr) return ReportError(kErrHexNullArgument, L"HexToStr");
    const size_t length = std::strlen(hex);
    if (length % 2 != 0) return ReportError(kErrHexLength, L"HexToStr");
    for (size_t i = 0; i < length; i += 2) {
        const int high = HexCharValue(hex[i]);
        const int low = high < 0 ? -1 : HexCharValue(hex[i + 1]);
        if (low < 0) {
            *out = '\0';
            return ReportError(kErrHexCharacter, L"HexToStr");
        }
        *out++ = static_cast<char>((high * 16 + low) & 0xFF);
    }
    *out = '\0';
    return 0;
}

std::string BinToHexString(const std::string& bytes, int upper) {
    const char* digits = upper == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

std::string HexStringToBin(const std::string& hex) {
    if (hex.size() % 2 != 0) return {};
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string TruncateUtf8String(const std::string& text, int limit) {
    if (limit >= 0 && static_cast<size_t>(limit) >= text.size()) return text;
    const size_t bound = limit < 0 ? 0 : static_cast<size_t>(limit);
    size_t end = 0;
    while (end < text.size()) {
        const int length = Utf8SequenceLength(static_cast<unsigned char>(text[end]));
        if (length < 0 || end + static_cast<size_t>(length) > bound) break;
        end += static_cast<size_t>(length);
    }
    return text.substr(0, end);
}

void PrinterInfoToHexString(const PrinterInfo& record, std::string& out) {
    out = RecordToHex(std::addressof(record), kPrinterInfoBytes);
}
void PrintParamToHexString(const PrintParamRecord& record, std::string& out) {
    out = RecordToHex(std::addressof(record), kPrintParamRecordBytes);
}
void LayerParamToHexString(const LayerParamRecord& record, std::string& out) {
    out = RecordToHex(std::addressof(record), kLayerParamRecordBytes);
}
void HexStringToPrinterInfo(const std::string& hex, PrinterInfo& record) {
    HexToRecord(hex, std::addressof(record), kPrinterInfoBytes);
}
void HexStringToPrintParam(const std::string& hex, PrintParamRecord& record) {
    HexToRecord(hex, std::addressof(record), kPrintParamRecordBytes);
}
void HexStringToLayerParam(const std::string& hex, LayerParamRecord& record) {
    HexToRecord(hex, std::addressof(record), kLayerParamRecordBytes);
}
