/*
 * Sends the results of native calls back to the page as script calls. A BrowserCallback wraps the
 * value as {"result": ...}, repairs its UTF-8, URL-encodes it and evaluates a success or failure
 * call carrying the query's key on the main thread. The free functions below do this for code that
 * holds a shared callback: they take over the JSON tree passed in, free it in every case and send
 * nothing when the callback is empty.
 */
#include "common/browser_callback.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "common/error_code.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/page_script.h"
#include "common/text_conversions.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"

namespace {

using Tree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The caller keeps the tree; only the printed buffer is freed here. Running out of memory gives
// "[]", so the page still gets a reply.
std::string PrintResult(cJSON* result) {
    char* printed = cJSON_PrintUnformatted(result);
    if (printed == nullptr) {
        WriteLogA("bv_jsonStringWithPrettyPrint: error: ", "out of memory");
        return "[]";
    }
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

// In bytes, applied to names and values alike; a cut inside a character is repaired later by
// WithValidUtf8.
constexpr size_t kMaxFailureText = 65535;

// The page decodes a reply as UTF-8 and a byte sequence that is none makes the whole reply
// unreadable there (a server's Latin-1 name, a text cut in mid-character): each maximal
// invalid part becomes U+FFFD, as a browser's decoder would read it.
std::string WithValidUtf8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Stays 0 for a byte that cannot start a sequence, such as 0x80 or 0xFF, which is then
        // replaced on its own.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        }
        size_t taken = 1;
        if (length != 0) {
            while (taken < length && i + taken < size) {
                const unsigned char next = bytes[i + taken];
                // Only the second byte has a range that depends on the lead; later ones are plain
                // continuation bytes.
                const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
                if (!fits) break;
                ++taken;
            }
        }
        // A truncated sequence gives one replacement for all the bytes that fitted: E2 82 followed
        // by "a" becomes U+FFFD and "a".
        if (length != 0 && taken == length)
            out.append(text, i, length);
        else
            out += kReplacement;
        // `taken` is at least 1, so the loop advances, and the byte that did not fit is read again
        // as a possible lead.
        i += taken;
    }
    return out;
}

}  // namespace

// The view is held as a plain pointer and is not owned; it has to outlive the scripts posted for
// it.
void BrowserCallback::initValue(const std::string& key, platform::PageView* webView) {
    m_key = key;
    m_webView = webView;
}

std::string BrowserCallback::_serializeMessage(const cJSON* value) {
    if (JsonHasNonFiniteNumber(value)) {
        WriteLogA("bv_jsonStringWithPrettyPrint: error: ",
                  "Invalid number value (NaN or infinity) in JSON write");
        return "[]";
    }
    Tree result(cJSON_CreateObject(), &cJSON_Delete);
    // The wrapper frees its children, so it gets a deep copy and the caller's value stays the
    // caller's. A null value is sent as {"result":null}.
    cJSON_AddItemToObject(result.get(), "result", value ? cJSON_Duplicate(value, true) : cJSON_CreateNull());
    return PrintResult(result.get());
}

std::string BrowserCallback::_serializeMessageBool(bool value) {
    return value ? "{\"result\":true}" : "{\"result\":false}";
}

// The repair has to precede the encoding, which turns the bytes into plain escapes. The key needs
// no quotes here because JsStringLiteral makes a complete literal.
std::string BrowserCallback::SuccessScript(const std::string& key, const std::string& message) {
    return "window.jsonrpcQuery.success(" + JsStringLiteral(key) + ", '" + UrlEncode(WithValidUtf8(message)) +
           "')";
}

std::string BrowserCallback::FailureScript(const std::string& key, int code, const std::string& message) {
    return "window.jsonrpcQuery.failure(" + JsStringLiteral(key) + ", " + IntToString(code) + ",'" +
           UrlEncode(WithValidUtf8(message)) + "')";
}

// Runs at once on the main thread and is queued from any other, so a reply made on the main thread
// can overtake one posted earlier.
void BrowserCallback::Evaluate(std::string script) const {
    platform::PageView* view = m_webView;
    // Captures the view and the script but not `this`, so the callback may be destroyed before the
    // queued script runs.
    auto run = [view, script = std::move(script)] {
        if (view != nullptr) view->EvaluateScript(script);
    };
    if (platform::MainQueue::IsMainThread()) {
        run();
    } else {
        platform::MainQueue::Post(std::move(run));
    }
}

void BrowserCallback::success(const cJSON* value) const {
    Evaluate(SuccessScript(m_key, _serializeMessage(value)));
}

void BrowserCallback::successArray(const cJSON* array) const {
    success(array);
}

void BrowserCallback::successNoJson(bool value) const {
    Evaluate(SuccessScript(m_key, _serializeMessageBool(value)));
}

// The message is wrapped like a success value, so the page finds its content under "result" in
// both cases.
void BrowserCallback::failure(int code, const cJSON* message) const {
    Evaluate(FailureScript(m_key, code, _serializeMessage(message)));
}

// Boxes a shared reference on the heap so that it can travel through a void pointer. Each box
// needs exactly one AdoptRpcCallback, which frees it; until then it keeps the callback alive.
void* RetainRpcCallback(const BrowserCallbackRef& callback) {
    return new BrowserCallbackRef(callback);
}

BrowserCallbackRef AdoptRpcCallback(void* retained) {
    // The holder deletes the box on return, after the reference has been moved out. Null gives an
    // empty reference.
    std::unique_ptr<BrowserCallbackRef> holder(static_cast<BrowserCallbackRef*>(retained));
    return holder ? std::move(*holder) : BrowserCallbackRef();
}

// Nothing to do: the reference is dropped when the caller's own BrowserCallbackRef is destroyed.
void ReleaseRpcCallback(const BrowserCallbackRef&) {}

void RpcReplySuccess(const BrowserCallbackRef& callback, cJSON* tree) {
    // Owned before the callback is tested, so the tree is freed even when there is nobody to
    // answer.
    Tree owned(tree, &cJSON_Delete);
    if (callback) callback->success(owned.get());
}

// Rebuilds the message from the top-level string members only; numbers, nested objects and unnamed
// items are left out. A null tree sends an empty object.
void RpcReplyFailure(const BrowserCallbackRef& callback, cJSON* tree) {
    Tree owned(tree, &cJSON_Delete);
    Tree message(cJSON_CreateObject(), &cJSON_Delete);
    for (const cJSON* child = owned ? owned->child : nullptr; child != nullptr; child = child->next) {
        if (!cJSON_IsString(child) || child->string == nullptr) continue;
        const std::string name(child->string, strnlen(child->string, kMaxFailureText));
        const std::string value(child->valuestring, strnlen(child->valuestring, kMaxFailureText));
        // cJSON_AddStringToObject does not replace an existing name, so the older entry is removed
        // first and the last duplicate wins: {"a":"1","a":"2"} is sent as {"a":"2"}.
        cJSON_DeleteItemFromObjectCaseSensitive(message.get(), name.c_str());
        cJSON_AddStringToObject(message.get(), name.c_str(), value.c_str());
    }
    if (callback) callback->failure(0, message.get());
}

void RpcReplyDone(const BrowserCallbackRef& callback) {
    if (callback) callback->successNoJson(true);
}

// For failures without details; the code passed to the page is 0.
void RpcReplyError(const BrowserCallbackRef& callback) {
    Tree message(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddStringToObject(message.get(), "Result", "ERROR");
    if (callback) callback->failure(0, message.get());
}

// The code goes out twice, as the number given to the failure call and as the text "Code" in the
// message, so 12 gives {"result":{"Result":"ERROR","Code":"12"}} when there is no reason text.
void RpcReplyRefused(const BrowserCallbackRef& callback, int code) {
    Tree message(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddStringToObject(message.get(), "Result", "ERROR");
    cJSON_AddStringToObject(message.get(), "Code", IntToString(code).c_str());
    // A missing text comes back as "[!]<code>", which is no reason to show anyone.
    const std::string reason = WStringToString(CErrorCode::instance()->GetErrorMessage(code));
    // Searching backwards from position 0 tests the prefix only, so a "[!]" further inside a
    // message does not suppress it.
    if (!reason.empty() && reason.rfind("[!]", 0) != 0)
        cJSON_AddStringToObject(message.get(), "Reason", reason.c_str());
    if (callback) callback->failure(code, message.get());
}
