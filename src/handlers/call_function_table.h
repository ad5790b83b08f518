#pragma once
// The numeric call functions: the page's "async_call_function" carries an id, and the id's
// row names the call function, its first log line, the usage key it counts and whether the
// dispatcher answers {"result":true} after it (else the call function answers itself).
// Ids: 2 to 7 system, 202 to 225 printer, 300 to 313 scene, 402 to 411 image editor; each
// group adds its rows as it is built.

#include <functional>
#include <string>

#include "common/browser_callback.h"

using CallFunction = std::function<void(const BrowserCallbackRef&)>;

struct CallFunctionRow {
    int id = 0;
    std::string logName;
    // The log line is the name followed directly by the id, written as wide text.
    bool logWithId = false;
    std::string usageKey;  // empty: none
    bool dispatcherReplies = true;
    CallFunction run;
};

// Adds or replaces the row of its id. Main thread.
void RegisterCallFunction(CallFunctionRow row);
// The row of the id, or null when none is built.
const CallFunctionRow* FindCallFunction(int id);
