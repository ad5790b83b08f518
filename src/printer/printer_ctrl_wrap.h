#pragma once
// The shape of a facade operation, shared by the sources of PrinterCtrl (not offered to
// other folders).

#include "common/error_code.h"
#include "printer/printer_ctrl.h"

template <class Call>
int PrinterCtrl::Wrap(const wchar_t* name, int code, Call&& call) {
    if (!TryLock(name)) return ReportError(-2, name);
    const int answer = call();
    Unlock(name);
    if (answer != 1) return ReportCallFailure(code, name);
    ClearReportedState(name);
    return 0;
}

template <class Call>
int PrinterCtrl::WrapQuiet(const wchar_t* name, Call&& call) {
    if (!TryLock(name)) return ReportError(-2, name);
    call();
    Unlock(name);
    return 0;
}

template <class Call>
int PrinterCtrl::WrapCode(const wchar_t* label, const wchar_t* name, Call&& call) {
    if (!TryLock(label)) return ReportError(-2, name);
    const int result = call();
    Unlock(label);
    return result == 0 ? 0 : ReportError(result, name);
}

template <class Call>
int PrinterCtrl::WrapMaster(const wchar_t* label, const wchar_t* name, Call&& call) {
    if (!TryLock(label)) return ReportError(-2, name);
    int result = CheckMaster(1000);
    if (result == 0) {
        result = call();
        ReleaseMaster();
    }
    Unlock(label);
    return result == 0 ? 0 : ReportError(result, name);
}
