#pragma once
// File names as the system gives them: bytes, mostly but not always UTF-8 (a name from an old
// archive may be Latin-1). The wide form keeps every byte: each one that is not part of a
// valid UTF-8 sequence becomes the unit U+DC00 + byte (a lone surrogate, never a character),
// and WCharToString and WStringToString (common/text_conversions.h) give those bytes back, so
// the file opens under the name it has.

#include <string>

std::wstring FileNameToWString(const std::string& bytes);
// The text for a person to read: the stray bytes of FileNameToWString shown as U+FFFD.
std::wstring DisplayText(const std::wstring& text);
