#pragma once
// Single cJSON values read as numbers and texts, the way replies and settings are read.

#include <cjson/cJSON.h>

#include <string>

// The item's key name read as a decimal integer (like atoi); 0 without a key name.
int JsonKeyToInt(const cJSON* item);
// true 1, false 0, a number its value, a string strtod of its text, anything else 0.
double JsonItemToDouble(const cJSON* item);
// A number inside the 32-bit range whose integer and floating values agree.
bool JsonItemIsInt(const cJSON* item);
// "" for none or null, "1"/"0" for booleans, integers in decimal, other numbers "%f",
// strings as they are, arrays and objects as cJSON's formatted print.
std::string JsonItemToString(const cJSON* item);
