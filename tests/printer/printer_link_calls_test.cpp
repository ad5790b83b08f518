#include "printer/printer_link_calls.h"

#include <gtest/gtest.h>

#include "printer/link/link_transport.h"
#include "toolpath/printer_link.h"

namespace {

// The toolpath senders must see the link's own state, from the program's start on.
TEST(PrinterLinkCalls, TheSendersLinkIsThePrinterLinkFromTheStart) {
    const int before = GetWifiMode();
    for (int mode : {1, 0}) {
        SetWifiMode(mode);
        EXPECT_EQ(mode, ActivePrinterLink().GetWifiMode());
    }
    SetWifiMode(before);
}

TEST(PrinterLinkCalls, InstallPutsThePrinterLinkBack) {
    PrinterLink* installed = SetPrinterLink(nullptr);
    ASSERT_NE(nullptr, installed);
    const int before = GetWifiMode();
    SetWifiMode(1);
    EXPECT_EQ(0, ActivePrinterLink().GetWifiMode());  // the stand-in
    InstallPrinterLink();
    EXPECT_EQ(1, ActivePrinterLink().GetWifiMode());
    EXPECT_EQ(installed, SetPrinterLink(installed));
    SetWifiMode(before);
}

}  // namespace
