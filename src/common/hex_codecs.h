#pragma once
// Hex text of byte strings, the fixed-size records that the configuration keeps as hex text,
// and the cutting of UTF-8 text to a byte limit for fixed text fields.

#include <cstddef>
#include <string>

// The records belong to the printer link and the print-job control; their defining headers
// check their sizes against these.
struct PrinterInfo;
struct PrintParamRecord;
struct LayerParamRecord;
inline constexpr size_t kPrinterInfoBytes = 3624;
inline constexpr size_t kPrintParamRecordBytes = 20;
inline constexpr size_t kLayerParamRecordBytes = 32;

inline constexpr int kErrHexNullArgument = -4300;
inline constexpr int kErrHexLength = -4301;
inline constexpr int kErrHexCharacter = -4302;

// Upper-case hex of every byte into `out` (at least 2 * length + 1 bytes), zero-terminated.
// 0, -4300 (null), -4301 (empty text); failures are reported.
int StrToHex(const char* text, char* out);
// The decoded bytes into `out` (at least length / 2 + 1 bytes), zero-terminated. Letters up
// to "z" count as digits 10 to 35. 0, -4300, -4301 (odd length), -4302; failures are reported.
int HexToStr(const char* hex, char* out);

// Two digits a byte, letters upper-case when `upper` is 1.
std::string BinToHexString(const std::string& bytes, int upper);
// Empty for an odd length or any character that is no hex digit.
std::string HexStringToBin(const std::string& hex);
// The text, or its longest prefix of whole characters that fits the limit.
std::string TruncateUtf8String(const std::string& text, int limit);

void PrinterInfoToHexString(const PrinterInfo& record, std::string& out);
void PrintParamToHexString(const PrintParamRecord& record, std::string& out);
void LayerParamToHexString(const LayerParamRecord& record, std::string& out);
// The record takes the first bytes of the decoded text; a text that decodes to fewer bytes
// than the record holds leaves the record untouched.
void HexStringToPrinterInfo(const std::string& hex, PrinterInfo& record);
void HexStringToPrintParam(const std::string& hex, PrintParamRecord& record);
void HexStringToLayerParam(const std::string& hex, LayerParamRecord& record);

// "0".."9", "A".."F" for 0 to 15; the zero character otherwise.
char NibbleToHexChar(unsigned value);
// Appends "%" and the byte's two upper-case hex digits, as URL escapes write them.
void AppendPercentEscape(std::string& out, unsigned char byte);
// 0 to 15 for hex digits of either case, -1 otherwise.
int HexDigitValue(char c);
// 0 to 9 for digits, 10 to 35 for letters of either case, -1 otherwise.
int HexCharValue(char c);
// The sequence length that a lead byte announces (1 to 6), -1 for no lead byte.
int Utf8SequenceLength(unsigned char lead);
