// Linked whole into every test, bench and fuzz program: the lower folders read the printer
// configuration through their narrow interfaces, installed before main as the program's
// entry installs them. A test that wants other values installs its own and puts these back.

#include "printjob/print_config_values.h"

namespace {

const bool g_installed = (InstallPrintConfigValues(), true);

}  // namespace
