#pragma once
// The printer configuration: the process-wide record of the printer the program works with
// (its information record, last status, materials and per-printer settings), the cloud
// account state and the small state the pages poll.
//
// Every thread may call into it: the status poll decodes into it while page workers read
// it. Numbers are atomics; texts, lists, the information record and the status block sit
// behind one lock and are handed out as copies. The lock is never held across printer I/O
// or a call into another subsystem.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/once_singleton.h"
#include "params/print_param_record.h"
#include "printer/printer_records.h"
#include "printjob/printer_net_record.h"
#include "toolpath/print_material.h"

struct cJSON;

// The model-scene state of the status snapshot: current and last-sent values.
struct GraphState {
    bool hasModels = false, lastHasModels = false;
    bool selected = false, lastSelected = false;
    bool sliced = false, lastSliced = false;
    int modelCount = 0, lastModelCount = 0;
    int selectedCount = 0, lastSelectedCount = 0;
    // The undo history holds a step.
    bool canUndo = false, lastCanUndo = false;
};

// What this class asks of the scene, the 3D view and the dialogs. The scene controller and
// the dialogs install the real ones when they come up; the defaults say "not busy", queue
// nothing and "no".
struct PrintConfigServices {
    std::function<bool()> sceneSlicing = [] { return false; };
    // Support editing, sliced-layer preview or align-to-base mode.
    std::function<bool()> viewInSpecialMode = [] { return false; };
    std::function<void()> clearOverlayFlags = [] {};
    std::function<void(const std::wstring&)> load3DModel = [](const std::wstring&) {};
    // A question with "YES"/"NO" (type 4): 1 for "YES". Empty: the application's dialogs.
    std::function<int(const std::wstring& text, const std::wstring& message, int type)> showMessageBox;
    std::function<void(int code, int chain)> showErrorMessage;
};

// One build plate: its height text is added to the nozzle height when the plate is chosen.
struct BasePlateEntry {
    int index = 0;
    std::string name;
    std::string height;
};

// The record's build-plate index (the lowest byte of the word at byte 456), 1 for 0.
int BasePlateIndexOfRecord(const PrinterInfo& record);

// The page function caller (the main page, view 1); tests record the calls.
using PageFunctionSink = std::function<void(const std::string& name, const std::vector<std::string>& args)>;

class CPrintConfig : public OnceSingleton<CPrintConfig> {
public:
    // Information record, name and serial number.
    int UpdatePrinterInformation(bool allowFallback);
    int SaveVHPrintToConfig(const PrinterInfo& record);
    int SaveVHPrintToConfig(const std::string& section, const PrinterInfo& record);
    // "Global"/"VHPRINT" into the held record.
    int ReadVHPrintFromConfig(PrinterInfo& record);
    int ReadVHPrintFromConfig(const std::string& section, PrinterInfo& record);
    void LoadDefaultPrinterInfo(PrinterInfo& record);
    bool IsNewPrinter();
    void GetCurPrinterModel(int& modelIndex, bool& distributorEdition);
    int GetNozzleMode();
    int GetPrinterSN(std::wstring& serial, bool requireLink);
    int GetPrinterSN(std::string& serial, bool requireLink);
    int ReadPrinterNameFromConfig(std::wstring& name);
    int SavePrinterNameToConfig(const std::wstring& name);
    bool IsPrinterUpdated();
    void SetJobName(const std::string& name);
    std::string GetJobName();
    void InstallNewerFile(const std::wstring& dataPath, const std::wstring& packagePath);

    // Copies of the guarded record and block; the setter replaces the held record.
    PrinterInfo PrinterInfoCopy();
    void SetPrinterInfo(const PrinterInfo& record);
    PrinterStatusBlock StatusBlockCopy();
    std::array<uint8_t, 4> AxisStateCopy();
    std::array<double, 4> AxisPositionCopy();

    // Status and link state.
    int UpdatePrinterStatus();
    void UpdateLinkState();
    void SetTaskAccessState(int value);
    int GetTaskAccessState();
    // Takes a status block as the last one read and decodes it into the status members.
    void DecodeStatusBlock(const PrinterStatusBlock& block);

    // Page status snapshot: the two halves of the status reply, the model-scene events and
    // the flags other subsystems set for it (page_status.cpp).
    void BuildPrinterStatusJSON(cJSON* object);
    void BuildAppStatusJSON(cJSON* object);
    int UpdateGraphStatus();
    void PrintFinishedNotice();
    void SetImageShown(bool shown);
    bool IsImageShown();
    void SetImageSaved(bool saved);
    bool IsImageSaved();
    void SetImageState(bool busy);
    bool GetImageState();
    void SetImageValue(float value);
    float GetImageValue();
    void SetModelSaveBusy(bool busy);
    bool IsModelSaveBusy();
    void SetFixRunning(bool running);
    bool IsFixRunning();
    void SetGcodeRunning(bool running);
    bool IsGcodeRunning();
    void SetGcodeProgress(int progress);
    int GetGcodeProgress();
    // The snapshot's last-sent values back to their start (tests).
    static void ResetPageStatusState();

    // Per-printer layer and print parameters.
    void GetDefaultLayerParam(LayerParamRecord& record);
    void ValidateLayerParam(LayerParamRecord& record);
    void ReadLayerFromConfig(LayerParamRecord& record);
    int SaveLayerToConfig(LayerParamRecord& record);
    void DeleteLayerParam();
    int ReadPrintFromConfig(PrintParamRecord& record);
    int SavePrintToConfig(PrintParamRecord& record);
    int ValidateFillStyle(int& fillStyle);
    void GetFillStyleParams(int fillStyle, int& hatchMode, int& hatchInterval);
    std::string GetFillStyleName(int fillStyle);
    // "FINE" 1, "FAST" 2, "TURBO" 3, "NORMAL" otherwise.
    std::string GetQualityName(int quality);
    int SetPrinterName(const std::wstring& name, bool send);
    void GetPrinterName(std::string& name);
    void GetPrinterNameUrlEncoded(std::string& name);
    // "Printer" + the held record's serial number.
    std::string PrinterSection();

    // Printer queries for the page.
    void GetPrinterInfoJSON(cJSON* object);
    void GetNozzleHeightJSON(cJSON* object);
    int GetCurNozzleHeight(double& height);
    void GetMaterialInfoJSON(cJSON* object);
    int GetAPInfo_JSON(cJSON* object);
    PrinterNetInfo WlanInfoCopy();

    // The interface settings the network pages read back: kind 1 wireless, any other wired.
    PrinterNetInfo NetInfoCopy(int kind);
    void SetNetInfo(int kind, const PrinterNetInfo& info);

    void GetNozzleHeight(double& height);
    void GetNozzleCompensation(double& compensation);
    // The nozzle height (0 below 1 mm) plus the nozzle compensation: how high a model and its
    // raft may rise.
    void GetCompensatedNozzleHeight(double* height);
    int SetNozzleCompensation(double compensation);
    void GetLayerThickText(std::string& text);
    void GetRaftLayerThickText(std::string& text);

    // What the print-parameter lookup reads of the linked printer.
    // The record's system type code as unsigned decimal.
    void GetPrinterTypeText(std::string& text);
    void GetNozzleDiameter(double& diameter);

    // Build plates: the configuration's "<type>_BasePlate" list (items with string "name",
    // "index" and "height"), else the built-in list of the printer model; names translated.
    void GetBasePlateList(std::vector<BasePlateEntry>& plates);
    int GetCurBasePlateIndex();
    // {"all":[{"index","name","height"}...],"plate_index","plate_name"}, unformatted; the
    // plate in use, or the first plate when none has its index.
    void GetBasePlateListJSON(std::string& out);

    // Nozzle settings and the plate in use (nozzle_settings.cpp, build_plates.cpp). Each
    // writes the record to the printer and may clear an older printer's job slots.
    // The diameter with two decimals ("0.40").
    std::string GetNozzleDiameterText();
    int SetNozzleDiameter(double diameter);
    int SetNozzleHeight(std::wstring& errorText, double height);
    // "0" when no plate has the index.
    void GetBasePlateHeight(int index, std::string& height);
    int BasePlate_SetIndex(const std::string& index);
    // The layer thicknesses the cloud lists for the nozzle in use.
    int LayerInfo_GetAllInfo(std::vector<std::string>& layers);

    // Printer model table.
    void LookupPrinterModel(int systemType, bool distributorEdition, int& modelIndex,
                            std::string& displayName, std::string& modelKey);
    void GetModelIndexOfType(int systemType, int& modelIndex);
    void GetModelDisplayNameOfType(int systemType, std::string& displayName);
    void GetModelKeyOfType(int systemType, std::string& modelKey, bool distributorEdition);
    void GetCurPrinterDisplayName(std::string& displayName);
    bool IsOskeraSN(const std::string& serial, int systemType);

    // Materials. The list is loaded at start; a later query of it loads it again when one of
    // the material files (or the package's copy) has changed since.
    int LoadFilaMaterialDefs(int& count);
    int DeleteMaterialDefine(int materialId);
    // A copy of the current material (the first entry when none has the record's id);
    // empty when the list is empty.
    std::optional<CPrintMaterial> GetCurMaterial();
    // name + " ( " + brand + " )" of the material with the record's current material id;
    // "Unknown" when there is none.
    void GetCurMaterialName(std::string& name);
    int GetCurMaterialNozzleTempAndPlatTemp(int& nozzle, int& platform);
    int LoadMaterial(int& materialId, int& total, int& remaining);
    int GetCurMaterialRemain(int& remaining);
    int SaveMaterial(int materialId, int weight);
    void WriteMaterialTableToPrinter();
    void GetMaterialListJSON(cJSON* array);
    void ModifyMaterial(int a, int b, int c, int d, int e);
    std::vector<CPrintMaterial> MaterialsCopy();
    // Replaces the list; every entry counts as a user material.
    void SetMaterials(std::vector<CPrintMaterial> materials);

    // Whether a material of that type (id) is in the list; a material added at the end.
    bool HasMaterial(int materialId);
    void AppendMaterial(const CPrintMaterial& material);

    int VendorMaterialCount() { return m_nVendorMaterialCount; }
    std::string VendorMaterialVersion();

    // Account identifiers. Global/"UserID", deciphered. 0, or the configuration store's
    // code (pushed and logged as "LoadUserIDFromConfig"), or -700 unreported; the output is
    // untouched on failure.
    int LoadUserIDFromConfig(std::string& userId);
    int LoadTranIDFromConfig(std::string& tranId);
    int LoadUserNameFromConfig(std::string& userName);
    int SaveUserIDToConfig(const std::string& userId);
    int SaveTranIDToConfig(const std::string& tranId);
    int SaveUserNameToConfig(const std::string& userName);
    int Login(const std::string& userId, const std::string& tranId, const std::string& userName);
    void SetURLSchemeString(const std::wstring& text);
    std::wstring URLSchemeString();
    void LoginAndGoToModelPage();
    static std::vector<std::wstring> SplitByDelimiter(const std::wstring& text, wchar_t delimiter);
    // The user's consent to usage tracing, stored with the account service: 0, the failing
    // step's code, or -112 when the service refuses.
    int SetTraceEnable(bool allowed);
    // Whether the logged-in account allows usage tracing. The service's answer is kept for
    // the stored transaction id and asked again only when that id changes.
    bool traceUserData();
    // The update service's latest version under `updateKey`: 0, the transfer's code, or -110.
    int GetPrinterNewVersionFromServer(const std::wstring& updateKey, std::wstring& version);

    // Recent files, pending model paths and page flags.
    void AddRecentFile(const std::wstring& path, bool saveFile);
    void GetRecentFilesJSON(std::string& out);
    // True when `path` is, exactly, one of the current user's recent files.
    bool IsRecentFile(const std::wstring& path);
    int AddCmdLineModelPath(const std::wstring& path);
    void GetLaunchModelPathCount(int& count);
    void ClearLaunchModelPaths();
    std::vector<std::wstring> LaunchModelPathsCopy();
    void IsSettingsDialogPending(bool& pending);
    void SetSettingsDialogPending(bool pending);
    bool HasModels();
    void AxisLightOn(int axis);
    void AxisLightOff();

    // Files from outside and interrupted jobs.
    // Replaces the list by the extensions (lower case, no dot) that the open and drop paths
    // accept, in the order the file dialogs show them.
    void GetSupportedModelExtensions(std::vector<std::wstring>& extensions);
    int OpenDragFiles();
    void RunBreakLayer();

    // Printer change handling: the plate, the stored record and the cloud copies follow a
    // newly linked or selected printer, at most one run per second.
    void PrinterChanged();
    void UpdatePrinter();
    void TraceUserDataThread();
    void BasePlateThread();
    void LayerInfoThread();
    void GetBasePlate_Server2Config();
    void LayerInfo_Update_Server2Config();
    void GetPlatParams(double (&values)[9]);
    int SavePlatParams(const double (&values)[9]);
    // 1 while the linked printer is a network-generation printer.
    void SetPrinterFlag(int flag);

    // The page function caller: RunJSFunc in the main page unless a sink is set.
    void SetPageFunctionSink(PageFunctionSink sink);
    void CallPageFunction(const std::string& name, const std::vector<std::string>& args = {});
    void SetServices(PrintConfigServices services);
    PrintConfigServices Services();

    // Decoded status (atomics: read from any thread).
    std::atomic<float> m_fNozzleTemp{0};
    std::atomic<float> m_fNozzle2Temp{0};
    std::atomic<float> m_fPlatformTemp{0};
    std::atomic<int> m_nPrinterStatus{-1};
    std::atomic<int> m_nSystemState{0};
    std::atomic<int> m_nCurLayer{0};
    std::atomic<float> m_fCurHeight{0};
    std::atomic<int> m_nRemainPercent{0};
    std::atomic<int> m_nRemainTime{0};
    std::atomic<int> m_nHeatStatus{0};

    std::atomic<bool> m_bApCheckRunning{false};
    // A cloud user is logged in.
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bExclusiveMode{false};
    std::atomic<int> m_nConnectType{0};
    std::atomic<bool> m_bTraceUserData{false};
    std::atomic<bool> m_bSettingsDialogPending{false};
    std::atomic<bool> m_bImageBusy{false};
    std::atomic<float> m_fImageValue{0};
    std::atomic<bool> m_bImageSaved{false};
    std::atomic<bool> m_bImageShown{false};
    std::atomic<bool> m_bModelSaveBusy{false};
    std::atomic<bool> m_bGcodeRunning{false};
    std::atomic<int> m_nGcodeProgress{0};
    std::atomic<bool> m_bFixRunning{false};
    std::atomic<bool> m_bTaskListPageOpen{false};
    std::atomic<int> m_nTaskAccessState{-1};
    std::atomic<int> m_nPrinterFlag{0};
    std::atomic<int> m_nPrintTimes{1};
    std::atomic<int> m_nVendorMaterialCount{0};

    // Information record of the linked printer; always the same record. Guarded by
    // m_mutex: other threads use PrinterInfoCopy and SetPrinterInfo.
    PrinterInfo* const m_pPrinterInfo;

    // Process-wide values of the status decoding.
    std::atomic<bool> m_bLoadingPopupOpen{false};
    std::atomic<int> m_nLastErrorStatus{-1};

    // Every member above back to its start value (tests).
    void ResetState();

private:
    // AddRecentFile with the recent list's lock held by the caller.
    void AddRecentFileLocked(const std::wstring& path, bool saveFile);
    friend class OnceSingleton<CPrintConfig>;
    CPrintConfig();

    // The serial number text of the held record.
    std::string SerialText();
    // The name field decoded (UTF-16LE, at most 16 units).
    static std::string DecodeNameField(const PrinterInfo& record);
    static void WriteNameField(PrinterInfo& record, const std::string& utf8);
    void ApplyDefaultRecord(PrinterInfo& record);
    void SettleNameAfterRead(PrinterInfo& record, int statusCode);
    // Steps of a confirmed login: the page told, the flag set, the ids stored.
    void ApplyLogin(const std::string& userId, const std::string& tranId, const std::string& userName);
    // Asks whether a link may take the program into the account `userName`: a login, or a
    // switch away from the account `currentName` when one is logged in. True on "YES".
    bool AcceptLinkAccount(const std::string* currentName, const std::string& userName);
    int GetPrinterSNUnlocked(std::string& serial, bool requireLink, bool emptyIsError);

    // Loads the material list again when its files changed since the last load from them.
    void RefreshMaterialsIfChanged();

    std::mutex m_mutex;
    std::vector<CPrintMaterial> m_vecMaterials;
    std::string m_strVendorMatVersion = "0.0";
    // Paths, sizes and change times of the material files at the last load from them;
    // empty while the list did not come from the files. Guarded by m_mutex.
    std::optional<std::string> m_materialFilesStamp;
    // One load of the material files at a time.
    std::mutex m_materialLoadMutex;
    PrinterNetInfo m_WlanInfo;
    PrinterNetInfo m_LanInfo;
    std::wstring m_strURLScheme;
    std::vector<std::wstring> m_vecLaunchModelPaths;
    PrinterStatusBlock m_StatusBlock{};
    // The status refreshes' order: the number drawn last, and the one whose block is stored
    // (under m_statusStoreMutex, which is taken before m_mutex).
    std::atomic<uint64_t> m_statusReadTicket{0};
    std::mutex m_statusStoreMutex;
    uint64_t m_statusStoredTicket = 0;
    std::array<uint8_t, 4> m_AxisState{};
    std::array<double, 4> m_dAxisPos{};
    GraphState m_GraphState;
    std::string m_strSysColor;
    std::string m_strJobName;
    PageFunctionSink m_pageSink;
    // The transaction id whose usage-tracing answer is known, and whether it is.
    std::string m_strTraceTranID;
    bool m_bTraceAnswered = false;
    PrintConfigServices m_services;
    std::atomic<bool> m_bResumeOfferRunning{false};
};

// Process-wide flag of the task-list thread: wait a second before re-reading the job list.
extern std::atomic<bool> TaskListRefreshDelay;
