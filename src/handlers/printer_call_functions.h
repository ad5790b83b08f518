#pragma once
// The printer call functions of the numeric table (ids 202 to 225): stop, pause and resume a
// print, enter and leave the print and calibration pages, load and unload filament, home the
// printer, import and edit materials, the R7 controls and saving the sliced job. Each answers
// its request itself; those that talk to the printer for long do so on a worker of their own.

#include <string>

#include "common/browser_callback.h"

void CallFunc_Printer_StopPrinting(const BrowserCallbackRef& callback);
void CallFunc_Printer_StopPreview(const BrowserCallbackRef& callback);
void CallFunc_Printer_Pause(const BrowserCallbackRef& callback);
void CallFunc_Printer_Resume(const BrowserCallbackRef& callback);
void CallFunc_Printer_PrintExitPage(const BrowserCallbackRef& callback);
void CallFunc_Printer_PrintStartPage(const BrowserCallbackRef& callback);
void CallFunc_Printer_MaterialExtrude(const BrowserCallbackRef& callback);
void CallFunc_Printer_MaterialEvacuate(const BrowserCallbackRef& callback);
void CallFunc_Printer_MaterialStopPuzzle(const BrowserCallbackRef& callback);
void CallFunc_Printer_EnterPageCalibrate(const BrowserCallbackRef& callback);
void CallFunc_Printer_ExitPageCalibrate(const BrowserCallbackRef& callback);
void CallFunc_Printer_InitialPrinter(const BrowserCallbackRef& callback);
void CallFunc_Printer_CalibrateVerticalReset(const BrowserCallbackRef& callback);
void CallFunc_Printer_MaterialImportDefine(const BrowserCallbackRef& callback);
void CallFunc_Printer_MaterialEditDefine(const BrowserCallbackRef& callback);
// 217 platform reset, 218 platform change, 219 side door open.
void CallFunc_R7_PrinterControl(const BrowserCallbackRef& callback, int id);
// 222 on, 223 off, 224 query.
void CallFunc_R7_AutoReplace(const BrowserCallbackRef& callback, int id);
void CallFunc_Printer_Print_SaveToTask(const BrowserCallbackRef& callback);

// Registers ids 202 to 219 and 222 to 225, and the editor ids 402 to 411, which answer the
// error reply until the image editor comes.
void RegisterPrinterCallFunctions();
