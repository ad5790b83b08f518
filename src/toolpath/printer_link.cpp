#include "toolpath/printer_link.h"

#include <atomic>

int NoPrinterLink::SendRawCmd(const uint8_t*, uint8_t*, int, int& replyLength) {
    replyLength = 0;
    return 0;
}

namespace {

constinit NoPrinterLink g_noLink;
// Constant-initialised: a link installed while the program's statics are set up stays.
constinit std::atomic<PrinterLink*> g_link{nullptr};

}  // namespace

PrinterLink& ActivePrinterLink() {
    PrinterLink* link = g_link.load(std::memory_order_acquire);
    return link != nullptr ? *link : g_noLink;
}

PrinterLink* SetPrinterLink(PrinterLink* link) {
    return g_link.exchange(link, std::memory_order_acq_rel);
}
