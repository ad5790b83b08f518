#pragma once
// The application's one HTTP(S) client, on libcurl's easy interface. Every operation is
// one synchronous transfer on the caller's thread with its own handle; the stored proxy is
// applied last before the transfer. TLS peers and host names are always verified; only
// http and https are spoken, and redirects may lead to https only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/encoding.h"
#include "common/once_singleton.h"

struct DownloadTaskInfo;
struct UploadTaskInfo;
typedef void CURL;

// The request of UploadFile; `flags` says which fields are present.
struct UploadRequest {
    static constexpr uint32_t kFile = 0x00000001;
    static constexpr uint32_t kTranID = 0x00000002;
    static constexpr uint32_t kUserID = 0x00000004;
    static constexpr uint32_t kModelName = 0x00000008;
    static constexpr uint32_t kCategory = 0x00000010;
    static constexpr uint32_t kPage = 0x00000020;
    static constexpr uint32_t kPageSize = 0x80000000;
    static constexpr uint32_t kModelId = 0x40000000;

    uint32_t flags = 0;
    std::wstring filePath;  // file part "files"
    std::wstring tranID;
    std::wstring userID;
    std::string mName;  // already UTF-8
    std::wstring category;
    std::wstring page;
    std::wstring pageSize;
    std::wstring moid;
};
// The model store's name for the same record.
using UploadFormInfo = UploadRequest;

// Request kinds of GetServerRequest_Post: which cancel semaphore the transfer watches.
enum StoreRequestKind : int {
    kStoreRequestPlain = 0,
    kStoreRequestModelList = 1,
    kStoreRequestModelInfo = 2
};

inline constexpr int kDownloadFileOpenFailed = -2700;
inline constexpr int kDownloadFileFailed = -2701;
inline constexpr int kDownloadPicOpenFailed = -2702;
inline constexpr int kDownloadPicFailed = -2703;
inline constexpr int kNetworkCheckFailed = -2704;
inline constexpr int kServerRequestFailed = -2705;
inline constexpr int kServerPostFailed = -2706;
inline constexpr int kServerPostNewFailed = -2707;
inline constexpr int kUploadFailed = -2708;

// Names of the package settings that hold the signing values of the store requests.
inline constexpr const char* kAppKeySetting = "StoreAppKey";
inline constexpr const char* kSigningSecretSetting = "StoreSigningSecret";
// Name of the application setting that holds the cloud service host.
inline constexpr const char* kCloudServiceHostSetting = "CloudServiceHost";

class NetworkCtrl : public OnceSingleton<NetworkCtrl> {
public:
    ~NetworkCtrl() override;

    int DownloadFile(const std::string& url, const std::wstring& savePath, DownloadTaskInfo* task);
    int DownloadFile_PIC(const std::string& url, const std::wstring& savePath, DownloadTaskInfo* task);
    // With `addRandom` the caller's URL itself gets the "&r<a>=<b>" extension.
    int GetServerRequest(std::string& url, std::string& reply, bool addRandom, int timeoutSeconds,
                         bool encode);
    int CheckNetWorkIsOK(const std::string& url);
    int GetServerRequest_Post(const std::string& url, std::string& reply, const RequestParams& fields,
                              int kind, bool encode);
    int GetServerRequest_Post_New(const std::string& url, std::string& reply, const RequestParams& fields,
                                  bool encode);
    int UploadFile(const std::string& url, const UploadRequest& request, UploadTaskInfo* task);

    // Proxy settings; they use no instance state.
    static bool Proxy_Curl_GetEnable();
    static void Proxy_Curl_SetEnable(bool on);
    static int Proxy_Curl_GetProxy(std::string& url, int& port, std::wstring& user, std::wstring& password);
    static void Proxy_Curl_SetProxy(const std::string& url, int port, const std::wstring& user,
                                    const std::wstring& password);
    static void Proxy_Curl(CURL* handle);
    // Tries one request through the proposed proxy; the stored settings stay as they are.
    static int Proxy_Curl_Test(const std::string& url, int port, const std::wstring& user,
                               const std::wstring& password);

    // Progress checks, called with the download total, download count, upload total and
    // upload count; true means abort.
    static bool DownloadProgressCheck(DownloadTaskInfo* task, double dlTotal, double dlNow, double ulTotal,
                                      double ulNow);
    static bool UploadProgressCheck(UploadTaskInfo* task, double dlTotal, double dlNow, double ulTotal,
                                    double ulNow);
    static bool ExitProgressCheck();
    static bool StoreRequestProgressCheck(int kind);

    // The signed form: the caller's fields plus client, app_key, v (and test), sorted, and
    // last the "sign" field with the upper-case MD5 of the joined keys and values and the
    // secret.
    static RequestParams BuildSignedFields(const RequestParams& fields, const std::string& appKey,
                                           const std::string& secret);
    // "key=value", or "key=" for the keys whose values are secrets.
    static std::string MaskedField(const std::string& key, const std::string& value);

    // The crash marker "crash.flg" in the Log folder: asked for after a crash record was
    // stored; the start-up worker of the next run sends the crash feedback while it exists.
    // Unless the marker exists, asks whether the error messages may be uploaded and leaves
    // the marker on the first button.
    void Crash_AskUpload();
    bool Crash_HasUploadFlag();
    void Crash_ClearUploadFlag();
    static std::wstring Crash_UploadFlagPath();

    // Tickets of the ticket service: 0 when accepted, else -2900 / -2901 (reported). The
    // feedback ticket carries up to three of the pictures (missing ones dropped), the crash
    // ticket the log of this run.
    int Feedback_SendNormal(const std::wstring& subject, const std::wstring& description,
                            const std::wstring& email, const std::string& sn,
                            const std::vector<std::wstring>& picturePaths);
    int Feedback_SendCrash();
    // "&" + a number from 0 to 999998.
    static std::string MakeRandomSuffix();

    // The cloud service calls (defined in src/cloud): the reply text in `reply` and 0, or the
    // call's code (-2801 to -2822) or the HTTPS transfer's code. The setting Global/"Thrift"
    // chooses the RPC transport or the HTTPS form interface for every call afresh.
    int Thrift_CheckLogin(std::string& reply, const std::string& tranId);
    int Thrift_UploadServiceInfo(std::string& reply, const std::string& serviceInfo);
    int Thrift_GetDeviceParameters(std::string& reply, const std::string& id, const std::string& online);
    int Thrift_GetDeviceParametersV2(std::string& reply, const std::string& type, const std::string& layer,
                                     const std::string& mat, const std::string& nozzle,
                                     const std::string& qlty);
    int Thrift_GetFilamentInfo(std::string& reply, const std::string& tranId, const std::string& sn,
                               const std::string& vcode);
    int Thrift_IfTraceUserData(std::string& reply, const std::string& tranId, int16_t flag);
    int Thrift_Register(std::string& reply, const std::string& username, const std::string& email,
                        const std::string& password, const std::string& cfmPassword, const std::string& ts,
                        const std::string& md5, const std::string& ws);
    int Thrift_Login(std::string& reply, const std::string& username, const std::string& password,
                     const std::string& klsFlag);
    int Thrift_Logout(std::string& reply, const std::string& tranId);
    int Thrift_GetOnlineDeviceList(std::string& reply, const std::string& devices, const std::string& tranId);
    int Thrift_GetMyDeviceList(std::string& reply, const std::string& tranId);
    int Thrift_ResetPassword(std::string& reply, const std::string& username);
    int Thrift_CheckUsername(std::string& reply, const std::string& username);
    int Thrift_CheckEmail(std::string& reply, const std::string& email);
    int Thrift_UnbindDevice(std::string& reply, const std::string& tranId, const std::string& sn);
    int Thrift_BindDevice(std::string& reply, const std::string& tranId, const std::string& sn,
                          const std::string& type);
    int Thrift_GetBaseplateInfo(std::string& reply, const std::string& type);
    int Thrift_GetLayerInfo(std::string& reply, const std::string& type);
    int Thrift_GetUserInfo(std::string& reply, const std::string& tranId, const std::string& userId);

private:
    friend class OnceSingleton<NetworkCtrl>;
    NetworkCtrl();

    bool m_initialised = false;
};
