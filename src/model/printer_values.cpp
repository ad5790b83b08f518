#include "model/printer_values.h"

#include "common/installed_values.h"

namespace {

InstalledValues<PrinterValues> g_printer;

}  // namespace

void SetPrinterValues(PrinterValues* values) {
    g_printer.Install(values);
}

PrinterValues& PrinterValuesInUse() {
    return g_printer.Get("PrinterValuesInUse");
}
