#include "store/store_list_entry.h"

namespace {

int32_t IntMember(const cJSON* item, const char* name) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(item, name);
    // cJSON's integer value: truncated toward zero and held to the int range, where casting
    // the double itself is undefined for a number beyond it.
    return cJSON_IsNumber(member) ? member->valueint : 0;
}

std::string TextMember(const cJSON* item, const char* name) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(item, name);
    return cJSON_IsString(member) && member->valuestring != nullptr ? member->valuestring : std::string();
}

}  // namespace

StoreListEntry StoreListEntry::FromReplyItem(const cJSON* item) {
    StoreListEntry entry;
    if (!cJSON_IsObject(item)) return entry;
    entry.modelId = IntMember(item, "mId");
    entry.name = TextMember(item, "Name");
    entry.likes = IntMember(item, "likeNum");
    entry.modelCount = IntMember(item, "stlCnt");
    entry.uploadFinished = IntMember(item, "uploadFinish") != 0;
    entry.description = TextMember(item, "Description");
    return entry;
}
