// Any text as a reply of the maker's web services: the store's reply code and model list
// items, the account's user information, the update server's answer, and the member readers
// under them. Replies come from the network: nothing may crash or read out of bounds.

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

#include "cloud/account_replies.h"
#include "cloud/vh_socket_util.h"
#include "common/json_readers.h"
#include "file_fuzz_support.h"
#include "net/app_update_ctrl.h"
#include "store/store_ctrl.h"
#include "store/store_list_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    int code = 0;
    std::string message;
    StoreCtrl::CheckReplyCode(reply.c_str(), L"fuzz", &code, &message);
    std::string list;
    if (Json_GetData_ArrayString(reply.c_str(), "data", list) == 0) {
        if (cJSON* items = cJSON_Parse(list.c_str())) {
            const cJSON* item = nullptr;
            cJSON_ArrayForEach(item, items) StoreListEntry::FromReplyItem(item);
            std::string url;
            Json_GetData(items, "url", url);
            int number = 0;
            Json_GetData_INT(items, "size", number);
            cJSON_Delete(items);
        }
    }
    int total = 0;
    Json_GetData_INT(reply.c_str(), "totalPage", total);
    UpdateServerAnswer answer;
    ParseUpdateReply(reply.c_str(), answer, L"fuzz");
    std::string email;
    AccountEmailFromUserInfo(reply.c_str(), email);
    CloudReply_Return(reply.c_str());
    VHSocketUtil::shareInstance()->dictionaryWithJsonString(TolvaneText(reply.c_str()));
    ForgetFuzzErrors();
    return 0;
}
