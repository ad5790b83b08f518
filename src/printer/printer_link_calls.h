#pragma once
// The printer link of printer/link/ as the toolpath senders use it (toolpath/printer_link.h).
// The link installs it as the program starts (link_transport.cpp), so every program with the
// link has it; InstallPrinterLink puts it back after a test installed its own.

void InstallPrinterLink();
