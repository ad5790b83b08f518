#include "handlers/printer_call_functions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/file_dialogs.h"
#include "common/file_helpers.h"
#include "common/hex_codecs.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_script.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/call_function_table.h"
#include "handlers/handler_binding.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_page_state.h"
#include "model/view_data.h"
#include "platform/replace_file.h"
#include "platform/workspace.h"
#include "printer/printer_ctrl.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

constexpr int kDialogButtons = 5;
constexpr int kTransferCancelled = -1602;
constexpr int kAnswerOk = 1;
constexpr const char* kMaterialEditorPath = "/Applications/Kelvuro.app";
constexpr const char* kMaterialEditorStoreDefault = "macappstore://apps.apple.com/app/kelvuro";

void ReplyDoneOrError(const BrowserCallbackRef& callback, int result) {
    if (result != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
}

// The failure dialog first, then the error reply; done for 0.
void ReplyWithDialog(const BrowserCallbackRef& callback, int result) {
    if (result == 0) {
        RpcReplyDone(callback);
        return;
    }
    RpcReplyError(callback);
    ShowErrorMessage(result, kDialogButtons);
}

void StartMaterialOperation(const BrowserCallbackRef& callback, int extrude) {
    uint8_t idle = 0;
    if (PrinterCtrl::instance()->PrinterIsIdle(idle) != 0 || idle == 0) {
        ShowMessageBox(TranslateText(L"ERROR: Task cannot be performed during printing"),
                       TranslateText(L"ERROR"), 0, L"", L"", L"");
        RpcReplyDone(callback);
        return;
    }
    // A refusal carries its code and the reason in words, which the page shows.
    StartRequestWorker(callback, [extrude](const BrowserCallbackRef& reply) {
        const int result = CPrintModel::instance()->MaterialMaintenance(extrude);
        if (result != 0)
            RpcReplyRefused(reply, result);
        else
            RpcReplyDone(reply);
    });
}

// The imported materials are added to "user.fmd" by rewriting it whole (a failed write keeps
// every material the file had). The file holds material lines only, also when made now.
int ImportMaterialLines(const std::vector<std::string>& lines) {
    CPrintConfig* config = CPrintConfig::instance();
    std::vector<CPrintMaterial> added;
    std::string text;
    for (std::string line : lines) {
        if (line.size() % 2 == 1) line.pop_back();
        CPrintMaterial material;
        if (!material.ReadJson(HexStringToBin(line))) continue;
        if (config->HasMaterial(material.b1)) continue;
        const bool again = std::any_of(added.begin(), added.end(),
                                       [&](const CPrintMaterial& m) { return m.b1 == material.b1; });
        if (again) continue;
        std::string json;
        material.WriteJson(json);
        text += BinToHexString(json, 0) + "\n";
        added.push_back(material);
    }
    if (added.empty()) return 0;
    const std::string path = WStringToString(GetDBFolderPath() + L"/user.fmd");
    std::string old;
    ReadWholeFile(path, old);
    if (!old.empty() && old.back() != '\n') old.push_back('\n');
    if (!ReplaceFileContents(path, old + text)) return 0;
    for (const CPrintMaterial& material : added) config->AppendMaterial(material);
    return static_cast<int>(added.size());
}

void R7ControlWorker(const BrowserCallbackRef& reply, int id) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    uint8_t idle = 0;
    const int idleResult = ctrl->PrinterIsIdle(idle);
    WriteLogA("Thread_R7_PrinterControl PrinterIsIdle: nRet :", std::to_string(idleResult));
    if (idleResult != 0 || idle == 0) {
        RpcReplyError(reply);
        ShowErrorMessage(idleResult, kDialogButtons);
        return;
    }
    RunJSFunc(1, std::string("Popup.loading"));
    int result = 0;
    if (id == 217)
        result = ctrl->Wendlo_PlatformReset_R7();
    else if (id == 218)
        result = ctrl->Wendlo_PlatformChange_R7();
    else
        result = ctrl->Wendlo_SideDoorOpen_R7();
    // The popup never outlives its request, whatever the printer answered.
    RunJSFunc(1, std::string("Popup.Close"));
    ReplyWithDialog(reply, result);
}

}  // namespace

void CallFunc_Printer_StopPrinting(const BrowserCallbackRef& callback) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        // The running upload goes on; stopping it is the stop-preview's job.
        if (PrinterCtrl::instance()->m_sending.load() != 0) {
            RpcReplyTexts(reply, {{"ret", "OK"}});
            return;
        }
        const int result = CPrintModel::instance()->Print_Stop();
        if (result == 0) {
            RpcReplyTexts(reply, {{"ret", "OK"}});
            return;
        }
        RpcReplyFailure(reply, TextObject({{"ret", "ERROR"}}));
        if (result != kTransferCancelled) ShowErrorMessage(result, kDialogButtons);
    });
}

void CallFunc_Printer_StopPreview(const BrowserCallbackRef& callback) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        CPrintModel::instance()->Print_StopPreview();
        SignalSemaphore(ProcessSemaphores[UserStopSemaphore]);
        RpcReplyTexts(reply, {{"ret", "OK"}});
    });
}

void CallFunc_Printer_Pause(const BrowserCallbackRef& callback) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        const int result = CPrintModel::instance()->Print_Pause();
        WriteLogA(result != 0 ? "thread_CallFunc_Printer_Pause ERROR" : "thread_CallFunc_Printer_Pause OK");
        ReplyWithDialog(reply, result);
    });
}

void CallFunc_Printer_Resume(const BrowserCallbackRef& callback) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        ReplyWithDialog(reply, CPrintModel::instance()->Print_Resume());
    });
}

void CallFunc_Printer_PrintExitPage(const BrowserCallbackRef& callback) {
    PrinterCtrl::instance()->ReleaseMaster();
    ModelController::instance()->RestoreModelColors();
    SetPrintPageMode(false);
    GLSence::instance()->m_clipPlaneOn = false;
    RpcReplyDone(callback);
}

void CallFunc_Printer_PrintStartPage(const BrowserCallbackRef& callback) {
    SetPrintPageMode(true);
    InvalidateModelViews();
    ModelController::instance()->MarkOutOfVolumeModels(true, 0.0f);
    GLSence* scene = GLSence::instance();
    scene->UpdateGizmoPosition();
    scene->m_clipPlaneOn = false;
    RpcReplyDone(callback);
}

void CallFunc_Printer_MaterialExtrude(const BrowserCallbackRef& callback) {
    StartMaterialOperation(callback, 1);
}

void CallFunc_Printer_MaterialEvacuate(const BrowserCallbackRef& callback) {
    StartMaterialOperation(callback, 0);
}

void CallFunc_Printer_MaterialStopPuzzle(const BrowserCallbackRef& callback) {
    ReplyDoneOrError(callback, CPrintModel::instance()->MaterialStopPuzzle());
}

void CallFunc_Printer_EnterPageCalibrate(const BrowserCallbackRef& callback) {
    ReplyDoneOrError(callback, PrinterCtrl::instance()->CheckMaster(1000));
}

void CallFunc_Printer_ExitPageCalibrate(const BrowserCallbackRef& callback) {
    PrinterCtrl::instance()->ReleaseMaster();
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        CPrintModel::instance()->CapNozzleHeight();
        RpcReplyDone(reply);
    });
}

void CallFunc_Printer_InitialPrinter(const BrowserCallbackRef& callback) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        PrinterCtrl* ctrl = PrinterCtrl::instance();
        const int result = ctrl->InitialPrinter();
        if (result != 0) {
            ReplyWithDialog(reply, result);
            return;
        }
        CPrintConfig* config = CPrintConfig::instance();
        int modelIndex = -2;
        config->GetModelIndexOfType(config->PrinterInfoCopy().m_nSystemType, modelIndex);
        // Homing takes longer on the largest model.
        ctrl->WaitForPrinterIdle(modelIndex == 13 ? 120 : 99, 10);
        RpcReplyDone(reply);
        config->RunBreakLayer();
    });
}

void CallFunc_Printer_CalibrateVerticalReset(const BrowserCallbackRef& callback) {
    CPrintModel::instance()->ResetVertical();
    RpcReplyDone(callback);
}

void CallFunc_Printer_MaterialImportDefine(const BrowserCallbackRef& callback) {
    std::vector<std::wstring> paths;
    if (GetOpenFile(paths, {L"fmd"}, L"", L"Select Material File", false) != 0 || paths.empty()) {
        RpcReplyDone(callback);
        return;
    }
    std::vector<std::string> lines;
    ReadFileToString(paths.front(), lines);
    ReplyDoneOrError(callback, ImportMaterialLines(lines) > 0 ? 0 : -1);
}

void CallFunc_Printer_MaterialEditDefine(const BrowserCallbackRef& callback) {
    std::error_code error;
    const bool launched = std::filesystem::exists(kMaterialEditorPath, error) &&
                          platform::OpenWithDefaultHandler(kMaterialEditorPath);
    if (!launched) {
        const std::wstring text =
            TranslateText(L"Please go to the App Store to download the material editing program") + L": \n " +
            L"Kelvuro.app";
        if (ShowMessageBox(text, TranslateText(L"warning!"), 1, L"", L"", L"") == kAnswerOk) {
            std::string url;
            if (ReadConfigValue("Global", "MaterialEditorStoreURL", url) != 0 || url.empty())
                url = kMaterialEditorStoreDefault;
            platform::OpenWithDefaultHandler(url);
        }
    }
    RpcReplyDone(callback);
}

void CallFunc_R7_PrinterControl(const BrowserCallbackRef& callback, int id) {
    StartRequestWorker(callback, [id](const BrowserCallbackRef& reply) { R7ControlWorker(reply, id); });
}

void CallFunc_R7_AutoReplace(const BrowserCallbackRef& callback, int id) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (id == 224) {
        // A query that failed says nothing about the printer's setting.
        const int result = ctrl->Wendlo_AutoPrintFlag(0, 0);
        if (result < 0) {
            RpcReplyError(callback);
            return;
        }
        RpcReplyTexts(callback, {{"autoreplace", result != 0 ? "1" : "0"}});
        return;
    }
    ReplyDoneOrError(callback, ctrl->Wendlo_AutoPrintFlag(1, id == 222 ? 1 : 0));
}

// The page is told how many task files were written (0: the panel was cancelled), and a
// failed write is an error reply rather than done.
void CallFunc_Printer_Print_SaveToTask(const BrowserCallbackRef& callback) {
    int saved = 0;
    if (CPrintModel::instance()->Print_SaveTask(&saved) != 0) {
        RpcReplyError(callback);
        return;
    }
    RpcReplyTexts(callback, {{"saved", std::to_string(saved)}});
}

void RegisterPrinterCallFunctions() {
    struct Row {
        int id;
        const char* name;
        const char* key;
        void (*run)(const BrowserCallbackRef&);
    };
    const Row rows[] = {
        {202, "CallFunc_Printer_StopPrinting", "c_p_stop", CallFunc_Printer_StopPrinting},
        {203, "CallFunc_Printer_StopPreview", "c_p_stop_send", CallFunc_Printer_StopPreview},
        {204, "CallFunc_Printer_Pause", "c_p_pause", CallFunc_Printer_Pause},
        {205, "CallFunc_Printer_Resume", "c_p_resume", CallFunc_Printer_Resume},
        {206, "CallFunc_Printer_PrintExitPage", "", CallFunc_Printer_PrintExitPage},
        {207, "CallFunc_Printer_PrintStartPage", "", CallFunc_Printer_PrintStartPage},
        {208, "CallFunc_Printer_MaterialExtrude", "c_o_mat_extrude", CallFunc_Printer_MaterialExtrude},
        {209, "CallFunc_Printer_MaterialEvacuate", "c_o_mat_withdraw", CallFunc_Printer_MaterialEvacuate},
        {210, "CallFunc_Printer_MaterialStopPuzzle", "c_o_mat_stop", CallFunc_Printer_MaterialStopPuzzle},
        {211, "CallFunc_Printer_EnterPageCalibrate", "", CallFunc_Printer_EnterPageCalibrate},
        {212, "CallFunc_Printer_ExitPageCalibrate", "", CallFunc_Printer_ExitPageCalibrate},
        {213, "CallFunc_Printer_InitialPrinter", "c_o_init", CallFunc_Printer_InitialPrinter},
        {214, "CallFunc_Printer_CalibrateVerticalReset", "c_o_cal_ver_reset",
         CallFunc_Printer_CalibrateVerticalReset},
        {215, "CallFunc_Printer_MaterialImportDefine", "c_o_mat_import",
         CallFunc_Printer_MaterialImportDefine},
        {216, "CallFunc_Printer_MaterialEditDefine", "c_o_mat_edit", CallFunc_Printer_MaterialEditDefine},
        {225, "CallFunc_Printer_Print_SaveToTask", "c_p_save_tsk", CallFunc_Printer_Print_SaveToTask},
    };
    for (const Row& row : rows) RegisterCallFunction({row.id, row.name, false, row.key, false, row.run});
    for (int id = 217; id <= 219; ++id) {
        RegisterCallFunction(
            {id, "CallFunc_R7_PrinterControl", true, "", false,
             [id](const BrowserCallbackRef& callback) { CallFunc_R7_PrinterControl(callback, id); }});
    }
    for (int id = 222; id <= 224; ++id) {
        RegisterCallFunction(
            {id, "CallFunc_R7_AutoReplace ", true, "", false,
             [id](const BrowserCallbackRef& callback) { CallFunc_R7_AutoReplace(callback, id); }});
    }
}

void BrowserCallbackAsycn::DefinePrinterCallHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_request_access_control);
}

bool BrowserCallbackAsycn::async_request_access_control(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        ReplyDoneOrError(reply, PrinterCtrl::instance()->CheckMaster(1000));
    });
    return true;
}
