#include "model/printer_values.h"

#include "common/installed.h"

namespace {

Installed<PrinterValues> g_printer;

}  // namespace

void SetPrinterValues(PrinterValues* values) {
    g_printer.Install(values);
}

PrinterValues& PrinterValuesInUse() {
    return g_printer.Get("PrinterValuesInUse");
}
