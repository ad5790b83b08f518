#include "common/json_values.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/encoding.h"

int JsonKeyToInt(const cJSON* item) {
    if (item == nullptr || item->string == nullptr) return 0;
    const long long value = std::strtoll(item->string, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double JsonItemToDouble(const cJSON* item) {
    if (cJSON_IsTrue(item)) return 1;
    if (cJSON_IsFalse(item)) return 0;
    if (cJSON_IsNumber(item)) return item->valuedouble;
    if (cJSON_IsString(item) && item->valuestring != nullptr) return std::strtod(item->valuestring, nullptr);
    return 0;
}

bool JsonItemIsInt(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return false;
    const double v = item->valuedouble;
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    return std::fabs(static_cast<double>(item->valueint) - v) <= DBL_EPSILON;
}

std::string JsonItemToString(const cJSON* item) {
    if (item == nullptr || cJSON_IsNull(item)) return {};
    if (cJSON_IsTrue(item)) return "1";
    if (cJSON_IsFalse(item)) return "0";
    if (cJSON_IsNumber(item)) {
        if (JsonItemIsInt(item)) return std::to_string(item->valueint);
        return FormatString("%f", item->valuedouble);
    }
    if (cJSON_IsString(item)) return item->valuestring != nullptr ? item->valuestring : "";
    if (cJSON_IsArray(item) || cJSON_IsObject(item)) {
        char* printed = cJSON_Print(item);
        std::string text = printed != nullptr ? printed : "";
        cJSON_free(printed);
        return text;
    }
    return {};
}
