#pragma once
// The editor call functions of the numeric table (ids 402 to 411): the editor actions that
// the pages reach by id. Each does what its editor page handler does, on the handler object
// of the latest call-function request; the dispatcher answers none of them itself.

#include <cstdint>

#include "common/browser_callback.h"

// Back to the initial picture; false when the store has none. No answer.
bool CallFunc_Img_Initial(const BrowserCallbackRef& callback);
// The open panel; flag 0 sends "Image.init();" first. Answers success or failure.
bool CallFunc_Img_ImageOpen(const BrowserCallbackRef& callback, std::uint8_t flag);
// The invert flag toggles and the preview follows; answers {"result":"success"}.
bool CallFunc_Img_ImageReverse(const BrowserCallbackRef& callback);
// Commits the drawing; false when nothing was drawn. No answer.
bool CallFunc_Img_ImageTo3D(const BrowserCallbackRef& callback);
bool CallFunc_Img_ImageZoomOut(const BrowserCallbackRef& callback);
bool CallFunc_Img_ImageZoomIn(const BrowserCallbackRef& callback);
// The keep, discard or stay dialog; every answer goes to `callback`.
bool CallFunc_Img_ImageExit(const BrowserCallbackRef& callback);
// Move mode as the flag says. No answer.
bool CallFunc_Img_ImageMove(const BrowserCallbackRef& callback, std::uint8_t flag);

// Registers the ids 402 to 411.
void RegisterImageEditorCallFunctions();
