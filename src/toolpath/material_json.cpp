/*
 * Each reader looks up one key and converts the cJSON node into the caller's storage, leaving
 * number types unchecked, while CopyTextField fits text into fixed-size char fields.
 */
#include "toolpath/material_json.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

bool JsonGetInt(const cJSON* object, const char* key, int32_t& value) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (node == nullptr) return false;
    // cJSON has already dropped the fraction and clamped to the int range: 2.9 reads as 2.
    value = node->valueint;
    return true;
}

bool JsonGetFloat(const cJSON* object, const char* key, float& value) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (node == nullptr) return false;
    value = static_cast<float>(node->valuedouble);
    return true;
}

bool JsonGetIntArray(const cJSON* object, const char* key, int32_t* values, int count) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (node == nullptr || !cJSON_IsArray(node)) return true;
    // With count 4 and two items, only values[0] and values[1] are written.
    const int n = std::min(count, cJSON_GetArraySize(node));
    for (int i = 0; i < n; ++i) values[i] = cJSON_GetArrayItem(node, i)->valueint;
    return true;
}

bool JsonGetFloatArray(const cJSON* object, const char* key, float* values, int count) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (node == nullptr || !cJSON_IsArray(node)) return true;
    const int n = std::min(count, cJSON_GetArraySize(node));
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(cJSON_GetArrayItem(node, i)->valuedouble);
    return true;
}

bool JsonGetText(const cJSON* object, const char* key, std::string& value) {
    const cJSON* node = cJSON_GetObjectItem(object, key);
    if (node == nullptr) return false;
    value = cJSON_IsString(node) && node->valuestring != nullptr ? node->valuestring : "";
    return true;
}

void CopyTextField(char* field, size_t size, const std::string& text) {
    // Without the zero case, size - 1 would wrap to the largest size_t.
    CopyTextField(field, size, size == 0 ? 0 : size - 1, text);
}

void CopyTextField(char* field, size_t size, size_t maxBytes, const std::string& text) {
    std::memset(field, 0, size);
    // For size 4 and "abé" (4 bytes in UTF-8), kept starts at 3, inside the é, and steps back to
    // 2.
    size_t kept = std::min({text.size(), maxBytes, size == 0 ? 0 : size - 1});
    // Cut before a character that would not fit whole.
    if (kept < text.size())
        while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
    // Adds no terminator: in a field of nonzero size, kept is below size and the memset left a
    // zero there.
    std::memcpy(field, text.data(), kept);
}
