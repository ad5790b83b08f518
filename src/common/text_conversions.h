#pragma once
// Conversions between the program's text forms: wide strings (one UTF-32 unit a character)
// for paths and log lines, UTF-8 std::string for files, JSON and the network.
// None of them depends on the process locale.

#include <string>

// Empty for null, empty or invalid UTF-8.
std::wstring Utf8ToWString(const char* utf8);
std::wstring StringToWString(const std::string& utf8);
// Empty when the text holds a unit that is no Unicode scalar value.
std::string WCharToString(const wchar_t* wide);
std::string WStringToString(const std::wstring& wide);
