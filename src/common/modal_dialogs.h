#pragma once
// The five modal dialogs of the program. Any thread may call them: the alert always runs on
// the main thread, and a caller on another thread waits until it is closed. Results: 1, 2 or
// 3 for the first, second or third button. Button sets (types) 0 to 8:
//   0 OK | 1 OK, CANCEL | 2 ABORT, RETRY, IGNORE | 3 YES, NO, CANCEL | 4 YES, NO |
//   5 RETRY, CANCEL | 6 text1 | 7 text1, text2 | 8 text1, text2, text3
// (quoted titles are keys of the translation table, text1 to text3 the caller's titles).

#include <string>

// The error's user message, a carriage return and the chain of the newest `depth` codes;
// always 1.
int ShowErrorMessage(int code, int depth);
// 3 at once, showing nothing, for a type outside 0 to 8.
int ShowMessageBox(const std::wstring& informative, const std::wstring& message, int type,
                   const std::wstring& text1, const std::wstring& text2, const std::wstring& text3);
// One "OK" button that opens `url` with the default handler; always 1.
int ShowMessageWithLink(const std::wstring& informative, const std::wstring& message,
                        const std::wstring& url);
// A combo box of "1" to "10"; `value` gets its text whichever button was pressed.
int ShowComboBoxDialog(std::wstring& value, const std::wstring& informative, const std::wstring& message,
                       int type, const std::wstring& text1, const std::wstring& text2,
                       const std::wstring& text3);
// A number field: `kind` 0 asks for an integer, any other kind for a decimal number between
// the bounds; `value` gets the accepted text (empty when none) whichever button was pressed.
int ShowInputValueDialog(std::wstring& value, const std::wstring& informative, const std::wstring& message,
                         int kind, const std::wstring& defaultText, int type, float minimum, float maximum,
                         const std::wstring& text1, const std::wstring& text2, const std::wstring& text3);
