#pragma once
// The printer configuration (and the print model's mark) as the narrow interfaces the lower
// folders read: the account, the printer and the print settings. Installed once at start-up
// by the program's entry and by the test environment.

void InstallPrintConfigValues();
