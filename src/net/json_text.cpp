/*
 * Renders cJSON trees as unformatted text, building member lists into a temporary object first.
 */
#include "net/json_text.h"

#include "common/json_values.h"

std::string PrintCompactJson(const cJSON* item) {
    char* printed = item ? cJSON_PrintUnformatted(item) : nullptr;
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    return text;
}

std::string CompactJsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    // Repeated keys stay as separate members, and the added strings are freed with the object.
    JsonTreePtr object(cJSON_CreateObject(), &cJSON_Delete);
    for (const auto& [key, value] : members)
        cJSON_AddItemToObject(object.get(), key.c_str(), cJSON_CreateString(value.c_str()));
    return PrintCompactJson(object.get());
}
