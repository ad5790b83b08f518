/*
 * Keeps the installed print settings provider in one slot that the setter fills and the getter
 * reads.
 */
#include "params/print_setting_values.h"

#include "common/installed.h"

namespace {

Installed<PrintSettingValues> g_settings;

}  // namespace

void SetPrintSettingValues(PrintSettingValues* values) {
    g_settings.Install(values);
}

PrintSettingValues& PrintSettingValuesInUse() {
    return g_settings.Get("PrintSettingValuesInUse");
}
