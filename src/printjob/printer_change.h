#pragma once
// What the printer change handling needs of the scene, the dialogs and the clock. The
// defaults are the application's own; tests record the plate and the notice, set the clock
// and run the background jobs where they can wait for them.

#include <functional>
#include <string>

struct PrinterChangeServices {
    // Whole seconds since 1970.
    std::function<long()> clock;
    // Empty: the print-job scene's (the model controller's).
    std::function<void(float, float, float, float, float, float)> changePlaneSize;
    std::function<void(const std::wstring& message, const std::wstring& link)> showUpgradeNotice;
    // Starts a background job that nobody joins.
    std::function<void(std::function<void()>)> runDetached;
    // The maker's web page on upgrading the touch-screen firmware; empty: the bundle's
    // "TouchScreenUpgradeURL" value.
    std::string touchScreenUpgradeUrl;
};

// The bundle's link as the notice opens it: a web address unchanged, a path relative to the
// package's resource folder (its own help page) as a file link into that folder.
std::string TouchScreenUpgradeLink(const std::string& value);

void SetPrinterChangeServices(PrinterChangeServices services);
PrinterChangeServices GetPrinterChangeServices();
// The last start time and the running flag back to their start values (tests).
void ResetPrinterChangeState();
