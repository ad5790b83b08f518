/*
 * Runs scripts in a page view, either given whole or built as a function call with text arguments.
 * For a call, every argument becomes a quoted literal, the script is evaluated on the main thread,
 * and then the view and function name are logged. Wide and narrow texts share the call templates
 * and differ in how JsStringLiteral walks them: by character or by UTF-8 byte.
 */
#include "common/page_script.h"

#include <cstdio>
#include <initializer_list>
#include <type_traits>

#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"

namespace {

void Evaluate(int view, const std::string& script) {
    // The wait keeps the captured reference to script valid. The view is looked up on the main
    // thread, and a script for a view without a page is dropped silently.
    platform::MainQueue::RunSync([view, &script] {
        if (platform::PageView* page = platform::GetPageView(view)) page->EvaluateScript(script);
    });
}

std::string Escape(unsigned value, const char* format) {
    // The longest escape made here is a backslash, "u" and four hex digits: 6 characters and the
    // terminator.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Escapes of the characters that could end the literal or the script line.
bool AppendAsciiEscape(unsigned c, std::string& out) {
    switch (c) {
        case '\\':
            out += "\\\\";
            return true;
        case '\'':
            out += "\\'";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            break;
    }
    // The control characters without a short form; 0x01 becomes \x01. Double quotes need no escape
    // because the literals use single quotes.
    if (c < 0x20 || c == 0x7F) {
        out += Escape(c, "\\x%02X");
        return true;
    }
    return false;
}

// Joins name and literals: f with the arguments a and it's gives f('a','it\'s'); and no arguments
// give f();. The name goes in unescaped. The arguments are passed as pointers because an
// initializer_list of strings would copy each one.
template <class Text>
std::string BuildCall(const Text& name, std::initializer_list<const Text*> args) {
    std::string script;
    // Decided at compile time, since a wide name cannot be assigned to the narrow script and a
    // plain if would have to compile both branches.
    if constexpr (std::is_same_v<Text, std::wstring>) {
        script = WStringToString(name);
    } else {
        script = name;
    }
    script += "(";
    bool first = true;
    for (const Text* arg : args) {
        if (!first) script += ",";
        first = false;
        script += JsStringLiteral(*arg);
    }
    script += ");";
    return script;
}

template <class Text>
void CallAndLog(int view, const Text& name, std::initializer_list<const Text*> args) {
    Evaluate(view, BuildCall(name, args));
    std::wstring wideName;
    if constexpr (std::is_same_v<Text, std::wstring>) {
        wideName = name;
    } else {
        wideName = StringToWString(name);
    }
    // Leaves out the arguments. The line is written after the evaluation, and also when the view
    // has no page.
    WriteLog(std::wstring(L"RunJSFunc "), std::to_wstring(view), std::wstring(L" "), wideName);
}

}  // namespace

std::string JsStringLiteral(const std::string& utf8) {
    std::string out = "'";
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Plain char may be signed; without the cast the byte E2 would be negative and never match
        // below.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (AppendAsciiEscape(c, out)) continue;
        // U+2028 and U+2029 end a line in scripts: E2 80 A8 and E2 80 A9.
        if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips two bytes here and the third with the loop's own step.
            i += 2;
            continue;
        }
        // Bytes from 80 up are copied as they are: in UTF-8 they never stand for an ASCII
        // character, so testing byte by byte cannot split one.
        out.push_back(static_cast<char>(c));
    }
    out += "'";
    return out;
}

std::string JsStringLiteral(const std::wstring& text) {
    std::string out = "'";
    for (wchar_t wc : text) {
        const auto c = static_cast<unsigned>(wc);
        if (AppendAsciiEscape(c, out)) continue;
        // Surrogates have no UTF-8 form of their own, so they are written as escapes; a pair such
        // as D83D DE00 becomes two escapes that the script engine reads as one character.
        if (c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF)) {
            out += Escape(c, "\\u%04X");
        } else if (c > 0x10FFFF) {
            // Values beyond the Unicode range become the replacement character.
            out += "\\uFFFD";
        } else {
            // The converter gets a terminated text of one character. A zero character never
            // arrives here, as it was already escaped to \x00.
            const wchar_t one[2] = {wc, L'\0'};
            out += WCharToString(one);
        }
    }
    out += "'";
    return out;
}

void RunJSScript(int view, const std::wstring& script) {
    // The script is passed on whole: nothing is escaped and no log line is written, unlike in
    // RunJSFunc.
    Evaluate(view, WStringToString(script));
}

void RunJSScript(int view, const std::string& script) {
    Evaluate(view, script);
}

void RunJSFunc(int view, const std::wstring& name) {
    CallAndLog<std::wstring>(view, name, {});
}
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1) {
    CallAndLog(view, name, {&a1});
}
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2) {
    CallAndLog(view, name, {&a1, &a2});
}
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2,
               const std::wstring& a3) {
    CallAndLog(view, name, {&a1, &a2, &a3});
}
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2,
               const std::wstring& a3, const std::wstring& a4) {
    CallAndLog(view, name, {&a1, &a2, &a3, &a4});
}
// The narrow overloads expect UTF-8 arguments, since their bytes above 7F reach the script without
// conversion.
void RunJSFunc(int view, const std::string& name) {
    CallAndLog<std::string>(view, name, {});
}
void RunJSFunc(int view, const std::string& name, const std::string& a1) {
    CallAndLog(view, name, {&a1});
}
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2) {
    CallAndLog(view, name, {&a1, &a2});
}
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2,
               const std::string& a3) {
    CallAndLog(view, name, {&a1, &a2, &a3});
}
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2,
               const std::string& a3, const std::string& a4) {
    CallAndLog(view, name, {&a1, &a2, &a3, &a4});
}
