#pragma once
// Native to page: evaluating scripts in the main page (view 1) or the image-editor page (any
// other number) and calling page functions ("SYNC.lockAll", "Popup.loading", ...) with text
// arguments. Calls may come from any thread; evaluation always happens on the main thread
// and the caller waits for it, so a worker must not hold anything the main thread waits for.

#include <string>

void RunJSScript(int view, const std::wstring& script);
void RunJSScript(int view, const std::string& script);

// name(<a1>,<a2>,...); with each argument as a single-quoted JavaScript string literal
// whose value is exactly the argument. Logs "RunJSFunc <view> <name>" (never the arguments).
void RunJSFunc(int view, const std::wstring& name);
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1);
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2);
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2,
               const std::wstring& a3);
void RunJSFunc(int view, const std::wstring& name, const std::wstring& a1, const std::wstring& a2,
               const std::wstring& a3, const std::wstring& a4);
void RunJSFunc(int view, const std::string& name);
void RunJSFunc(int view, const std::string& name, const std::string& a1);
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2);
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2,
               const std::string& a3);
void RunJSFunc(int view, const std::string& name, const std::string& a1, const std::string& a2,
               const std::string& a3, const std::string& a4);

// 'text' with quote, backslash, line breaks, U+2028, U+2029 and every other control
// character escaped, so no text can end the literal or the script.
std::string JsStringLiteral(const std::string& utf8);
std::string JsStringLiteral(const std::wstring& text);
