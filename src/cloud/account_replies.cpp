/*
 * Wraps single account values into one-member JSON objects for the account pages, and reads the
 * e-mail address out of a user-information reply. The functions share no state, and the reading
 * one writes its output only on success.
 */
#include "cloud/account_replies.h"

#include <cjson/cJSON.h>

#include "common/json_readers.h"
#include "common/json_values.h"
#include "net/json_text.h"

std::string CloudReply_Return(const std::string& serviceReply) {
    return CompactJsonObject({{"return", serviceReply}});
}

bool AccountEmailFromUserInfo(const std::string& serviceReply, std::string& email) {
    JsonTreePtr reply(cJSON_Parse(serviceReply.c_str()), &cJSON_Delete);
    if (!reply) return false;
    // A "result" that is text, not the number 0, is no success.
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(reply.get(), "result");
    if (!cJSON_IsNumber(result) || result->valueint != 0) return false;
    const cJSON* info = cJSON_GetObjectItemCaseSensitive(reply.get(), "accountInfo");
    if (!cJSON_IsString(info) || info->valuestring[0] == '\0') return false;
    // The account data is JSON held as text inside the reply, so it needs a second parse with a
    // tree of its own.
    JsonTreePtr account(cJSON_Parse(info->valuestring), &cJSON_Delete);
    if (!account) return false;
    std::string address;
    if (Json_GetData(account.get(), "email", address) != 0 || address.empty()) return false;
    email = address;
    return true;
}

std::string CloudReply_Email(const std::string& email) {
    return CompactJsonObject({{"email", email}});
}
