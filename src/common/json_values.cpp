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

JsonTreePtr ParseJsonText(const std::string& text, std::string& error) {
    const char* end = nullptr;
    JsonTreePtr tree(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false), &cJSON_Delete);
    if (tree) {
        while (end && end < text.data() + text.size() &&
               (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r'))
            ++end;
        if (!end || end == text.data() + text.size()) return tree;
        tree.reset();
    }
    const size_t offset = end ? static_cast<size_t>(end - text.data()) : 0;
    error = "The data couldn't be read because it isn't in the correct format (at character " +
            std::to_string(offset) + ").";
    return tree;
}

namespace {

bool AnyNonFinite(const cJSON* item) {
    for (; item != nullptr; item = item->next)
        if ((cJSON_IsNumber(item) && !std::isfinite(item->valuedouble)) || AnyNonFinite(item->child))
            return true;
    return false;
}

}  // namespace

bool JsonHasNonFiniteNumber(const cJSON* item) {
    if (item == nullptr) return false;
    return (cJSON_IsNumber(item) && !std::isfinite(item->valuedouble)) || AnyNonFinite(item->child);
}
