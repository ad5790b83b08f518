#pragma once
// The cloud service's methods as blocking calls with a bounded wait. Every call opens its
// own connection to the cloud service host (plain TCP, or TLS for the login), runs the
// client on a background thread and waits for it in steps on the application-exit
// semaphore, so that exit cuts the wait short. A call that gives up shuts the connection
// down; the background call then fails at once and closes it itself.

#include <cjson/cJSON.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/tolvane_service_record.h"

// Package settings of the RPC transport (the host is the HTTPS interface's host setting).
inline constexpr const char* kCloudRpcPortSetting = "CloudRpcPort";
inline constexpr const char* kCloudRpcTlsPortSetting = "CloudRpcTlsPort";
inline constexpr int kDefaultCloudRpcPort = 8016;
inline constexpr int kDefaultCloudRpcTlsPort = 8017;

struct CJsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

class VHSocketUtil {
public:
    // Wait steps of one call: most methods, the two device-parameter methods, and the
    // login's wait for its TLS connection.
    static constexpr int kReplySteps = 11;
    static constexpr int kDeviceParametersV2Steps = 7;
    static constexpr int kLoginConnectSteps = 5;
    static constexpr unsigned kWaitStepMs = 500;

    static VHSocketUtil* shareInstance();

    // True when the machine has a network to reach the service through.
    bool isInternetISOK();
    // The parsed object or array; nothing for no text and for a text that is not JSON (logged).
    CJsonPtr dictionaryWithJsonString(const TolvaneText& text);

    // One call of `method`: the reply text, or nothing on any failure or time-out.
    TolvaneText Call(TolvaneMethod method, const std::vector<TolvaneValue>& arguments, TolvaneError* error);

    TolvaneText changePassword(const TolvaneText& tranId, const TolvaneText& oriPassword,
                               const TolvaneText& newPassword, TolvaneError* error = nullptr);
    TolvaneText changeUserPoints(const TolvaneText& uore, const TolvaneText& points,
                                 const TolvaneText& descriptions, const TolvaneText& time,
                                 const TolvaneText& actionId, TolvaneError* error = nullptr);
    TolvaneText checkEmail(const TolvaneText& email, TolvaneError* error = nullptr);
    TolvaneText checkLogin(const TolvaneText& transactionID, TolvaneError* error = nullptr);
    TolvaneText checkUsername(const TolvaneText& username, TolvaneError* error = nullptr);
    TolvaneText getActivateMail(const TolvaneText& username, const TolvaneText& password,
                                TolvaneError* error = nullptr);
    TolvaneText getClientTranId(const TolvaneText& username, const TolvaneText& password,
                                TolvaneError* error = nullptr);
    TolvaneText getLocation(const TolvaneText& pid, const TolvaneText& type, TolvaneError* error = nullptr);
    TolvaneText getUserIdByUorE(const TolvaneText& uore, TolvaneError* error = nullptr);
    TolvaneText getUserInfo(const TolvaneText& id, const TolvaneText& tranId, TolvaneError* error = nullptr);
    TolvaneText getUserPoints(const TolvaneText& userId, TolvaneError* error = nullptr);
    TolvaneText getUserPointsDetail(const TolvaneText& uore, const TolvaneText& startDt,
                                    const TolvaneText& endDt, const TolvaneText& ascSort,
                                    const TolvaneText& pageSize, const TolvaneText& pageNo,
                                    TolvaneError* error = nullptr);
    TolvaneText isRegister(const TolvaneText& email, TolvaneError* error = nullptr);
    TolvaneText login(const TolvaneText& username, const TolvaneText& password, const TolvaneText& keepLogin,
                      TolvaneError* error = nullptr);
    bool logout(const TolvaneText& tranId, TolvaneError* error = nullptr);
    TolvaneText registerEx(const TolvaneText& username, const TolvaneText& email, const TolvaneText& password,
                           const TolvaneText& cfmPassword, const TolvaneText& ts, const TolvaneText& md5,
                           const TolvaneText& ws, TolvaneError* error = nullptr);
    TolvaneText resetPassword(const TolvaneText& username, TolvaneError* error = nullptr);
    TolvaneText ifTraceUserData(const TolvaneText& tranId, int16_t flag, TolvaneError* error = nullptr);
    TolvaneText updateDeviceInfo(const TolvaneText& userId, const TolvaneText& sn, const TolvaneText& dt,
                                 TolvaneError* error = nullptr);
    TolvaneText bindDevice(const TolvaneText& tranId, const TolvaneText& sn, const TolvaneText& type,
                           TolvaneError* error = nullptr);
    TolvaneText getClientInfo(const TolvaneText& tranId, const TolvaneText& sn,
                              TolvaneError* error = nullptr);
    TolvaneText getBaseplateInfo(const TolvaneText& id, TolvaneError* error = nullptr);
    TolvaneText getBaseplateInfoTest(const TolvaneText& id, TolvaneError* error = nullptr);
    TolvaneText getDeviceInfo(const TolvaneText& tranId, const TolvaneText& sn,
                              TolvaneError* error = nullptr);
    TolvaneText getDeviceParameters(const TolvaneText& id, const TolvaneText& online,
                                    TolvaneError* error = nullptr);
    TolvaneText getDeviceParametersV2(const TolvaneText& type, const TolvaneText& layer,
                                      const TolvaneText& mat, const TolvaneText& nozzle,
                                      const TolvaneText& qlty, TolvaneError* error = nullptr);
    TolvaneText getDeviceParametersV2Test(const TolvaneText& type, const TolvaneText& layer,
                                          const TolvaneText& mat, const TolvaneText& nozzle,
                                          const TolvaneText& qlty, TolvaneError* error = nullptr);
    TolvaneText getFilamentInfo(const TolvaneText& tranId, const TolvaneText& sn, const TolvaneText& vcode,
                                TolvaneError* error = nullptr);
    TolvaneText getLayerInfo(const TolvaneText& id, TolvaneError* error = nullptr);
    TolvaneText getLayerInfoTest(const TolvaneText& id, TolvaneError* error = nullptr);
    TolvaneText getMyDeviceInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                TolvaneError* error = nullptr);
    TolvaneText getMyDeviceList(const TolvaneText& tranId, TolvaneError* error = nullptr);
    TolvaneText getOnlineDeviceList(const TolvaneText& tranId, const TolvaneText& devices,
                                    TolvaneError* error = nullptr);
    TolvaneText getPrinterInfo(const TolvaneText& tranId, const TolvaneText& sn,
                               TolvaneError* error = nullptr);
    TolvaneText getServiceInfoList(const TolvaneText& tranId, const TolvaneText& sn,
                                   const TolvaneText& pageNo, const TolvaneText& pageSize,
                                   TolvaneError* error = nullptr);
    TolvaneText getSpecialPrinterInfo(const TolvaneText& sn, TolvaneError* error = nullptr);
    TolvaneText unbindDevice(const TolvaneText& tranId, const TolvaneText& sn, TolvaneError* error = nullptr);
    TolvaneText uploadInstruction(const TolvaneText& sn, const TolvaneText& code,
                                  TolvaneError* error = nullptr);
    TolvaneText uploadServiceInfo(const TolvaneText& serviceInfo, TolvaneError* error = nullptr);
    TolvaneText getMoFileURL(const TolvaneText& jsonStr, TolvaneError* error = nullptr);

    // Tests: the length of one wait step (0 restores 500 ms) and the reachability answer
    // (an empty function restores the system's).
    static void SetWaitStepForTesting(unsigned milliseconds);
    static void SetReachabilityProbe(std::function<bool()> probe);
    // Tests: a wait step also ends as soon as the call has connected (login) or ended.
    static void SetStepEndsWithCallForTesting(bool ends);
    // Background calls that have not ended yet.
    static int BackgroundCallsForTesting();

private:
    VHSocketUtil() = default;
};
