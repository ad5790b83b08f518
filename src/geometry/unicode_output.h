#pragma once
// Unicode text written as UTF-8 or UTF-16 bytes, with or without a byte-order mark, to a C
// file or to an output stream. Every function returns the bytes written; no terminator is
// ever written. The stream forms write nothing when the stream has already failed; the
// file forms do not check write errors. An encoding or decoding failure ends the output at
// that character, keeping what was written before.

#include <cstdint>
#include <cstdio>
#include <ostream>

// 1 to 6 bytes; 0 for a null file or a code point from 0x80000000 on.
int WriteUtf8Char(std::FILE* file, uint32_t codePoint);
int WriteUtf8Char(std::ostream& out, uint32_t codePoint);
// One unit up to 0xFFFF, a surrogate pair up to 0xEFFFF, nothing above; each unit high
// byte first when `bigEndian` is set.
int WriteUtf16Char(std::FILE* file, uint32_t codePoint, bool bigEndian);
int WriteUtf16Char(std::ostream& out, uint32_t codePoint, bool bigEndian);
// A 0-ended UTF-16 text as UTF-8, up to the terminator or the first invalid unit.
int WriteUtf16AsUtf8(std::FILE* file, const uint16_t* text);
int WriteUtf16AsUtf8(std::ostream& out, const uint16_t* text);
// A NUL-ended UTF-8 text as UTF-16, up to the terminator or the first invalid sequence.
int WriteUtf8AsUtf16(std::FILE* file, const char* text, bool bigEndian);
int WriteUtf8AsUtf16(std::ostream& out, const char* text, bool bigEndian);
// EF BB BF.
int WriteUtf8Bom(std::FILE* file);
int WriteUtf8Bom(std::ostream& out);
// FE FF big-endian, FF FE little-endian.
int WriteUtf16Bom(std::FILE* file, bool bigEndian);
int WriteUtf16Bom(std::ostream& out, bool bigEndian);
