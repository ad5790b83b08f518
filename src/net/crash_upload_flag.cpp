/*
 * Keeps the user's consent to upload crash messages as a flag file in the log folder, where the
 * file's existence is the whole state.
 */
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "net/network_ctrl.h"

std::wstring NetworkCtrl::Crash_UploadFlagPath() {
    std::wstring folder;
    GetLogPath(folder, false);
    return folder + L"/crash.flg";
}

// An existing flag suppresses the question. Only answer 1 creates the file; after any other answer
// the next call asks again.
void NetworkCtrl::Crash_AskUpload() {
    const std::wstring flag = Crash_UploadFlagPath();
    if (IsFileExist(flag)) return;
    const int answer = ShowMessageBox(TranslateText(L"Crashed. Do you upload error messages?"),
                                      TranslateText(L"Fatal Error"), 1, L"", L"", L"");
    if (answer != 1) return;
    std::wstring folder;
    GetLogPath(folder, false);
    CreateDir(folder);
    WriteStringToFile(flag, L"crash.flg", true);
}

bool NetworkCtrl::Crash_HasUploadFlag() {
    return IsFileExist(Crash_UploadFlagPath());
}

void NetworkCtrl::Crash_ClearUploadFlag() {
    DeletePath(Crash_UploadFlagPath());
}
