// Any text as a message a page posts to the bridge: the message check, then (as the main page's
// query) the query object, the request text inside it and the handlers' parameter readers.
// A page is outside input once any script runs in it: nothing may crash or read out of bounds.

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/page_request_params.h"
#include "common/rpc_request.h"
#include "common/text_conversions.h"
#include "handlers/image_editor_params.h"
#include "platform/bundle.h"
#include "shell/page_bridge.h"

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A package with one page, as the view would show it.
const std::string& PackagePage() {
    static const std::string page = [] {
        const std::filesystem::path resources =
            std::filesystem::temp_directory_path() / ("zq-fuzz-pages-" + std::to_string(getpid()));
        std::filesystem::create_directories(resources / "scheme2");
        std::ofstream(resources / "scheme2" / "index.html") << "x";
        platform::SetResourceFolder(resources.string());
        return PageSchemeUrl(std::filesystem::canonical(resources / "scheme2" / "index.html").string());
    }();
    return page;
}

void ReadRequest(const std::string& queryJson) {
    JsonTree query(cJSON_Parse(queryJson.c_str()), &cJSON_Delete);
    const cJSON* request = cJSON_GetObjectItemCaseSensitive(query.get(), "request");
    XRPC_INFO info;
    info.parseRequest(cJSON_IsString(request) ? std::optional<std::string>(request->valuestring)
                                              : std::nullopt);
    info.setPersis(cJSON_GetObjectItemCaseSensitive(query.get(), "persistent"));
    const cJSON* params = info.getJsonRpcInfo() ? info.getJsonRpcInfo()->params() : nullptr;
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, params) {
        if (member->string == nullptr) continue;
        GetRequestParam(info, member->string);
        GetRequestParamW(info, StringToWString(member->string));
        GetRequestParamArray(info, member->string);
        info.GetString(member->string);
    }
    if (const cJSON* editor = EditorParamObject(info)) {
        EditorNumber(editor, "width");
        EditorFlag(editor, "gray");
        EditorText(editor, "path");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (BridgePage page : {BridgePage::kMain, BridgePage::kImageEditor}) {
        BridgeRefusal why = BridgeRefusal::kNone;
        const auto message = AcceptBridgeMessage(page, text, kToken, PackagePage(), &why);
        BridgeRefusalText(why);
        if (message && message->method == "cefQueryOSX") ReadRequest(message->argumentJson);
    }
    // The same text as a URL the page wants shown.
    ChooseNavigation(text.c_str());
    PageUrlToFileUrl(text.c_str());
    return 0;
}
