#pragma once
// printf-style formatting into a std::string of whatever length the result needs; the
// format is always a literal of the program (outside text goes in as an argument).

#include <string>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, widened from UTF-8.
std::wstring WStringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
