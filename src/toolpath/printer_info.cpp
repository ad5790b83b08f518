/*
 * Clears the whole record at once, so its names start empty.
 */
#include "toolpath/printer_info.h"

#include <cstring>

PrinterInfo::PrinterInfo() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}
