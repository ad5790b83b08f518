#pragma once
// One member taken out of a JSON reply of the maker's servers, from the reply text or from
// a parsed node. Members are direct members of the top-level object, found without regard
// to letter case. A failure is reported with the member name and a short excerpt of the
// reply (replies can hold account ids, so never the whole text).

#include <cjson/cJSON.h>

#include <string>

inline constexpr int kJsonArrayStringFailed = -100;
inline constexpr int kJsonIntFailed = -101;
inline constexpr int kJsonStringFailed = -102;
// Written into the integer output on every failure of Json_GetData_INT.
inline constexpr int kJsonIntFailureValue = -999;
// Characters of the reply that a failure report shows at most.
inline constexpr size_t kJsonReportExcerpt = 48;

// The member printed as formatted JSON, whatever its type; -100 (out emptied).
int Json_GetData_ArrayString(const std::string& json, const std::string& name, std::string& out);
// The member's string value; -102 (out emptied) when missing or not a string.
int Json_GetData(const std::string& json, const std::string& name, std::string& out);
int Json_GetData(const cJSON* node, const std::string& name, std::string& out);
// The member's integer value (numbers truncated toward zero, anything else 0); -101 and
// -999 when the member is missing.
int Json_GetData_INT(const std::string& json, const std::string& name, int& out);
int Json_GetData_INT(const cJSON* node, const std::string& name, int& out);
