#pragma once
// Single cJSON values read as numbers and texts, the way replies and settings are read.

#include <cjson/cJSON.h>

#include <memory>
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

// --- Whole JSON texts ---------------------------------------------------------------------

using JsonTreePtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
// The value of the whole text (a top-level scalar allowed, nothing but white space after
// it); null with `error` describing where the text stops being JSON.
JsonTreePtr ParseJsonText(const std::string& text, std::string& error);
// True when the item or anything below it (its children, not its siblings) is a number
// that JSON cannot write (NaN or infinite).
bool JsonHasNonFiniteNumber(const cJSON* item);
