#pragma once
// The scene call functions of the numeric table (ids 300 to 313). They reach the 3D view
// through the handler object of the latest call-function request.

#include "shell/browser_callback.h"

void CallFunc_Graphic_DeleteModel(const BrowserCallbackRef& callback);
// Axis 0 X, 1 Y, 2 Z, about the selection's centre.
void CallFunc_Graphic_Mirror(const BrowserCallbackRef& callback, int axis);
// Every model arranged on the plate, undone as one step.
void CallFunc_Graphic_Fit(const BrowserCallbackRef& callback);

// Registers the ids built so far: 304 to 307 and 313. Merge, undo, reset, view, gizmo
// modes, repair and file open join with the scene operations they call.
void RegisterSceneCallFunctions();
