#pragma once
// The scene call functions of the numeric table (ids 300 to 313). They reach the 3D view
// through the handler object of the latest call-function request.

#include "common/browser_callback.h"

void CallFunc_Graphic_DeleteModel(const BrowserCallbackRef& callback);
// Axis 0 X, 1 Y, 2 Z, about the selection's centre.
void CallFunc_Graphic_Mirror(const BrowserCallbackRef& callback, int axis);
// Every model arranged on the plate, undone as one step.
void CallFunc_Graphic_Fit(const BrowserCallbackRef& callback);

void CallFunc_Graphic_Merge(const BrowserCallbackRef& callback);
void CallFunc_Graphic_BackPreviousStep(const BrowserCallbackRef& callback);
void CallFunc_Graphic_BackInit(const BrowserCallbackRef& callback);
void CallFunc_Graphic_FreeView(const BrowserCallbackRef& callback);
void CallFunc_Graphic_UnActive(const BrowserCallbackRef& callback);
void CallFunc_Graphic_RotateActive(const BrowserCallbackRef& callback);
void CallFunc_Graphic_MoveActive(const BrowserCallbackRef& callback);
// Starts the repair of the selected meshes unless one runs (then nothing, no answer).
void CallFunc_Graphic_Fixed(const BrowserCallbackRef& callback);
// The open panel for model, G-code and firmware files; the choice goes to RunPrinterFile.
void CallFunc_Graphic_LoadSTL(const BrowserCallbackRef& callback);
// The repair worker: repairs, clears the fix-running flag and answers done.
void FixModelsThread(const BrowserCallbackRef& callback);

// The repair worker's joinable handle, joined by the shutdown.
class WorkerThreadHandle;
extern WorkerThreadHandle& ModelFixThread;

// Registers the ids 300 to 313.
void RegisterSceneCallFunctions();
