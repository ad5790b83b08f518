/*
 * Carries out the cloud service's operations, each over one of two transports: an RPC connection
 * or an HTTPS form post. A method describes its operation as a CloudCall, with the arguments in
 * both forms, and gives it to Run, which checks that a service is configured, lets UseRpc choose
 * and then calls CallRpc or CallHttps. Each answers 0 and fills the reply, or returns a failure
 * code. Thrift_CheckLogin alone goes its own way, because it tries HTTPS after a failed RPC. The
 * calls share no state except the RPC mode setting and the three test switches.
 */
#include "cloud/cloud_calls.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cloud/rpc_mode.h"
#include "cloud/vh_socket_util.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"

// The switches are read anew for each call, so a change takes effect with the next one. They are
// atomic because they can be set on one thread while another builds a call.
std::atomic<bool> CloudDeviceParametersTestSwitch{false};
std::atomic<bool> CloudBaseplateTestSwitch{false};
std::atomic<bool> CloudLayerTestSwitch{false};

namespace {

std::wstring Wide(const std::string& utf8) {
    return Utf8ToWString(utf8.c_str());
}

// One cloud call as both transports see it.
struct CloudCall {
    const wchar_t* logName;  // "Thrift_CheckEmail": the operation name of failure lines
    // Returned when the RPC gives no answer or no service is configured; a failed HTTPS request
    // returns its own code instead.
    int code;                // the RPC failure code
    TolvaneMethod method;
    // The RPC knows these by position alone, so their order must follow the service's definition
    // and can differ from that of the method's parameters.
    std::vector<TolvaneValue> arguments;  // RPC arguments in field order
    const char* path;                     // HTTPS form interface
    const char* apiName;
    RequestParams fields;  // after "apiName"
    // Written by CallRpc only, like the success line; the HTTPS way logs neither here.
    std::wstring beginLine;
    // The success line for the reply; the caller's inputs are bound in.
    std::function<std::wstring(const std::wstring& reply)> successLine;
    // The RPC arguments hold a password or a session id, which plain TCP would carry in the
    // clear (the login alone has its TLS connection).
    bool carriesSecret = false;
};

// The RPC transport for a call whose arguments hold a secret: only when the developer
// setting allows plain TCP for them; otherwise the HTTPS form interface carries the call.
bool UseRpc(const CloudCall& call) {
    // With the RPC mode off, HTTPS carries everything and the second setting is not looked up.
    if (!ThriftModeSetting()) return false;
    if (!call.carriesSecret) return true;
    std::string allowed;
    // A missing setting, "0" or a text without a leading number all mean no; "1" means yes.
    return GetPackageKey(kCloudSecretsOverRpcSetting, allowed) && std::atoi(allowed.c_str()) > 0;
}

// Nothing is put between host and path, so the path must bring its own leading slash. A port of
// "8443" adds ":8443" after the host; a missing or empty one leaves the default port of HTTPS.
std::string HttpsUrl(const char* path) {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    std::string port;
    if (GetServiceSetting(kCloudHttpsPortSetting, port) && !port.empty()) host += ":" + port;
    return "https://" + host + path;
}

// Returns either 0 or call.code, which Thrift_CheckLogin relies on to recognise a failed RPC. The
// log name is passed separately so that a caller can name the transport in the failure line.
int CallRpc(const CloudCall& call, std::string& reply, const wchar_t* logName) {
    WriteLog(call.beginLine);
    const TolvaneText answer = VHSocketUtil::shareInstance()->Call(call.method, call.arguments, nullptr);
    // Tests whether there is an answer at all, not whether it has text: an empty answer is a
    // success, as the logout needs. On failure the reply is left untouched.
    if (!answer) return ReportError(call.code, L"", logName);
    reply = *answer;
    // The replies of the account calls name the user and hold session ids: their size only.
    WriteLog(call.successLine(call.carriesSecret ? L"(" + std::to_wstring(reply.size()) + L" bytes)"
                                                 : Wide(reply)));
    return 0;
}

// Sends the operation's name as the first form field and the call's own fields after it.
int CallHttps(const CloudCall& call, std::string& reply, const wchar_t* logName) {
    RequestParams form{{"apiName", call.apiName}};
    form.insert(form.end(), call.fields.begin(), call.fields.end());
    const int result = SendRequestToServer_Post_New(HttpsUrl(call.path), reply, form, 0, 0);
    // kQuietResult goes back to the caller like any failure, but without an error report.
    if (result != 0 && result != kQuietResult) ReportError(result, L"", logName);
    return result;
}

// Without a cloud address no call is built: the call answers its failure code with the
// reply "service not configured", and the log says so once.
bool Unconfigured(const CloudCall& call, std::string& reply) {
    if (ServiceConfigured(ServiceKind::kCloud)) return false;
    reply = kServiceNotConfiguredReply;
    ReportState(call.code, L"service not configured", call.logName);
    return true;
}

// The configuration is checked before a transport is chosen, so neither one is started without a
// cloud address.
int Run(const CloudCall& call, std::string& reply) {
    if (Unconfigured(call, reply)) return call.code;
    return UseRpc(call) ? CallRpc(call, reply, call.logName) : CallHttps(call, reply, call.logName);
}

// Marks a call whose arguments hold a password or a session id. This has two effects: UseRpc then
// asks for the extra setting, and CallRpc logs only the size of the reply.
CloudCall Secret(CloudCall call) {
    call.carriesSecret = true;
    return call;
}

// For Thrift_CheckEmail and the reply "1" this gives " ++ Thrift_CheckEmail OK: 1".
std::wstring OkLine(const wchar_t* name, const std::wstring& reply) {
    return std::wstring(L" ++ ") + name + L" OK: " + reply;
}

// The plain pattern: begin line, "OK: " + reply.
CloudCall Plain(const wchar_t* name, int code, TolvaneMethod method, std::vector<TolvaneValue> arguments,
                const char* path, const char* apiName, RequestParams fields) {
    // The values follow the order of CloudCall's members, so a new member must be added at the
    // same place here and in the other lists. carriesSecret is left out and stays false until
    // Secret sets it. The lambda keeps only the pointer to the name, which must outlive the call;
    // the callers pass literals.
    return {name,
            code,
            method,
            std::move(arguments),
            path,
            apiName,
            std::move(fields),
            std::wstring(L" ++ ") + name + L" BEGIN",
            [name](const std::wstring& reply) { return OkLine(name, reply); }};
}

// Marks the log lines of a call that went to the service's test method.
const wchar_t* TestText(bool on) {
    return on ? L" test " : L"";
}

}  // namespace

// Asks whether a session is still valid, and tries the second transport before giving up. It does
// the steps of Run itself, because Run ends with the result of the one transport it chose.
int NetworkCtrl::Thrift_CheckLogin(std::string& reply, const std::string& tranId) {
    CloudCall call{
        L"Thrift_CheckLogin_Socket",
        kThriftCheckLoginFailed,
        TolvaneMethod::checkLogin,
        {tranId},
        kCloudAccountPath,
        "checkLogin",
        {{"tranId", tranId}},
        L" ++ Thrift_CheckLogin BEGIN",
        [](const std::wstring& answer) { return L" ++ Thrift_CheckLogin OK  errormsg:" + answer; }};
    call.carriesSecret = true;
    // Without this check an unconfigured service would look like a failed RPC and start the HTTPS
    // attempt below.
    if (Unconfigured(call, reply)) return call.code;
    int result = 0;
    if (UseRpc(call)) {
        result = CallRpc(call, reply, call.logName);
        // CallRpc has no other failure code for this call, so every failed RPC leads to the HTTPS
        // attempt.
        if (result == kThriftCheckLoginFailed) {
            result = CallHttps(call, reply, L"Thrift_CheckLogin_Https");
            if (result == 0) {
                // HTTPS worked where the RPC did not, so the RPC mode is turned off and later
                // calls need not fail first. If HTTPS fails too, the mode stays on.
                SetThriftModeSetting(false);
                return 0;
            }
        }
    } else {
        result = CallHttps(call, reply, L"Thrift_CheckLogin_Https");
    }
    if (result == 0 || result == kQuietResult) return result;
    // The transport has already reported the failure under its own name; this line adds the
    // operation as a whole.
    return ReportError(result, L"", L"Thrift_CheckLogin");
}

// Carries the usage statistics: the default upload source of BackService ends here, with a message
// made by UploadMessage. It is not marked as secret, so the RPC mode alone picks the transport.
int NetworkCtrl::Thrift_UploadServiceInfo(std::string& reply, const std::string& serviceInfo) {
    return Run(
        Plain(L"Thrift_UploadServiceInfo", kThriftUploadServiceInfoFailed, TolvaneMethod::uploadServiceInfo,
              {serviceInfo}, kCloudDevicePath, "uploadServiceInfo", {{"serviceInfo", serviceInfo}}),
        reply);
}

// Needs no session id, so with the RPC in use the whole reply appears in the log.
int NetworkCtrl::Thrift_GetDeviceParameters(std::string& reply, const std::string& id,
                                            const std::string& online) {
    return Run(Plain(L"Thrift_GetDeviceParameters", kThriftGetDeviceParametersFailed,
                     TolvaneMethod::getDeviceParameters, {id, online}, kCloudDevicePath,
                     "getDeviceParameters", {{"id", id}, {"online", online}}),
               reply);
}

int NetworkCtrl::Thrift_GetDeviceParametersV2(std::string& reply, const std::string& type,
                                              const std::string& layer, const std::string& mat,
                                              const std::string& nozzle, const std::string& qlty) {
    // Read once into a local, so that the RPC method, the form's name and the log lines agree even
    // if the switch changes meanwhile.
    const bool test = CloudDeviceParametersTestSwitch;
    const std::wstring t = TestText(test);
    CloudCall call{L"Thrift_GetDeviceParametersV2",
                   kThriftGetDeviceParametersV2Failed,
                   test ? TolvaneMethod::getDeviceParametersV2Test : TolvaneMethod::getDeviceParametersV2,
                   {type, layer, mat, nozzle, qlty},
                   kCloudDevicePath,
                   test ? "getDeviceParametersV2_Test" : "getDeviceParametersV2",
                   {{"type", type}, {"layer", layer}, {"mat", mat}, {"nozzle", nozzle}, {"qlty", qlty}},
                   L" ++ Thrift_GetDeviceParametersV2 BEGIN" + t,
                   [t](const std::wstring& answer) {
                       return L" ++ Thrift_GetDeviceParametersV2 OK: " + t + L"; " + answer;
                   }};
    return Run(call, reply);
}

// The session id comes first among the RPC arguments, and it is the reason for the mark.
int NetworkCtrl::Thrift_GetFilamentInfo(std::string& reply, const std::string& tranId, const std::string& sn,
                                        const std::string& vcode) {
    return Run(Secret(Plain(L"Thrift_GetFilamentInfo", kThriftGetFilamentInfoFailed,
                            TolvaneMethod::getFilamentInfo, {tranId, sn, vcode}, kCloudDevicePath,
                            "getFilamentInfo", {{"tranId", tranId}, {"sn", sn}, {"vcode", vcode}})),
               reply);
}

// The flag travels as a 16-bit number over the RPC but as decimal text in the form: 1 becomes "1".
int NetworkCtrl::Thrift_IfTraceUserData(std::string& reply, const std::string& tranId, int16_t flag) {
    return Run(Secret(Plain(L"Thrift_IfTraceUserData", kThriftIfTraceUserDataFailed,
                            TolvaneMethod::ifTraceUserData, {tranId, flag}, kCloudAccountPath,
                            "ifTraceUserData", {{"tranId", tranId}, {"flag", std::to_string(flag)}})),
               reply);
}

// The two transports name this operation differently: registerEx over the RPC, "register" in the
// form. Both password fields are handed on as given; they are not compared here.
int NetworkCtrl::Thrift_Register(std::string& reply, const std::string& username, const std::string& email,
                                 const std::string& password, const std::string& cfmPassword,
                                 const std::string& ts, const std::string& md5, const std::string& ws) {
    return Run(
        Secret(Plain(L"Thrift_Register", kThriftRegisterFailed, TolvaneMethod::registerEx,
                     {username, email, password, cfmPassword, ts, md5, ws}, kCloudAccountPath, "register",
                     {{"username", username},
                      {"email", email},
                      {"password", password},
                      {"cfmPassword", cfmPassword},
                      {"ts", ts},
                      {"md5", md5},
                      {"ws", ws}})),
        reply);
}

// Not marked as secret, since the login has a TLS connection of its own; marking it would tie its
// RPC to the setting for plain TCP. CallRpc would therefore log the full reply, which is why the
// call brings its own success line, with the user name only.
int NetworkCtrl::Thrift_Login(std::string& reply, const std::string& username, const std::string& password,
                              const std::string& klsFlag) {
    const std::wstring user = Wide(username);
    // The login's answer carries the new session id: the success line leaves it out.
    CloudCall call{L"Thrift_Login",
                   kThriftLoginFailed,
                   TolvaneMethod::login,
                   {username, password, klsFlag},
                   kCloudAccountPath,
                   "login",
                   {{"username", username}, {"password", password}, {"klsFlag", klsFlag}},
                   L" ++ Thrift_Login BEGIN",
                   [user](const std::wstring&) { return L" ++ Thrift_Login OK  username:" + user; }};
    return Run(call, reply);
}

int NetworkCtrl::Thrift_Logout(std::string& reply, const std::string& tranId) {
    // The RPC logout answers the empty text for yes.
    return Run(Secret(Plain(L"Thrift_Logout", kThriftLogoutFailed, TolvaneMethod::logout, {tranId},
                            kCloudAccountPath, "logout", {{"tranId", tranId}})),
               reply);
}

// The parameters come with the devices first, while the RPC wants the session id first; swapping
// them would still compile, since both are strings.
int NetworkCtrl::Thrift_GetOnlineDeviceList(std::string& reply, const std::string& devices,
                                            const std::string& tranId) {
    CloudCall call = Plain(L"Thrift_GetOnlineDeviceList", kThriftGetOnlineDeviceListFailed,
                           TolvaneMethod::getOnlineDeviceList, {tranId, devices}, kCloudDevicePath,
                           "getOnlineDeviceList", {{"tranId", tranId}, {"devices", devices}});
    // Replaces the plain begin line to show which devices were asked for; the session id stays out
    // of it.
    call.beginLine = L" ++ Thrift_GetOnlineDeviceList BEGIN :" + Wide(devices);
    call.carriesSecret = true;
    return Run(call, reply);
}

// The session id is the only argument, so the service has to tell from it whose devices are meant.
int NetworkCtrl::Thrift_GetMyDeviceList(std::string& reply, const std::string& tranId) {
    return Run(
        Secret(Plain(L"Thrift_GetMyDeviceList", kThriftGetMyDeviceListFailed, TolvaneMethod::getMyDeviceList,
                     {tranId}, kCloudDevicePath, "getMyDeviceList", {{"tranId", tranId}})),
        reply);
}

// Works on a user name alone. Like the two checks below it needs no session id, so the RPC mode
// alone decides the transport.
int NetworkCtrl::Thrift_ResetPassword(std::string& reply, const std::string& username) {
    return Run(Plain(L"Thrift_ResetPassword", kThriftResetPasswordFailed, TolvaneMethod::resetPassword,
                     {username}, kCloudAccountPath, "resetPassword", {{"username", username}}),
               reply);
}

int NetworkCtrl::Thrift_CheckUsername(std::string& reply, const std::string& username) {
    return Run(Plain(L"Thrift_CheckUsername", kThriftCheckUsernameFailed, TolvaneMethod::checkUsername,
                     {username}, kCloudAccountPath, "checkUsername", {{"username", username}}),
               reply);
}

int NetworkCtrl::Thrift_CheckEmail(std::string& reply, const std::string& email) {
    return Run(Plain(L"Thrift_CheckEmail", kThriftCheckEmailFailed, TolvaneMethod::checkEmail, {email},
                     kCloudAccountPath, "checkEmail", {{"email", email}}),
               reply);
}

// Takes the session id and the serial number; the printer type is needed for binding only.
int NetworkCtrl::Thrift_UnbindDevice(std::string& reply, const std::string& tranId, const std::string& sn) {
    return Run(
        Secret(Plain(L"Thrift_UnbindDevice", kThriftUnbindDeviceFailed, TolvaneMethod::unbindDevice,
                     {tranId, sn}, kCloudDevicePath, "unbindDevice", {{"tranId", tranId}, {"sn", sn}})),
        reply);
}

// The three arguments have the same order in the RPC and in the form: session id, serial number,
// type.
int NetworkCtrl::Thrift_BindDevice(std::string& reply, const std::string& tranId, const std::string& sn,
                                   const std::string& type) {
    return Run(Secret(Plain(L"Thrift_BindDevice", kThriftBindDeviceFailed, TolvaneMethod::bindDevice,
                            {tranId, sn, type}, kCloudDevicePath, "bindDevice",
                            {{"tranId", tranId}, {"sn", sn}, {"type", type}})),
               reply);
}

namespace {

// Build plates and layers: the printer type is the RPC's `id` and the form's "type".
CloudCall PrinterTypeCall(const wchar_t* name, int code, bool test, TolvaneMethod method,
                          TolvaneMethod testMethod, const char* apiName, const char* testApiName,
                          const std::string& type) {
    // Both texts are locals, so the success line below must capture them by value: it runs after
    // this function has returned.
    const std::wstring t = TestText(test);
    const std::wstring wideType = Wide(type);
    return {name,
            code,
            test ? testMethod : method,
            {type},
            kCloudDevicePath,
            test ? testApiName : apiName,
            {{"type", type}},
            std::wstring(L" ++ ") + name + L" BEGIN" + t,
            [name, t, wideType](const std::wstring& answer) {
                // With the test text off, type X and answer Y, Thrift_GetLayerInfo logs " ++
                // Thrift_GetLayerInfo OK:  type:X msg:Y".
                return std::wstring(L" ++ ") + name + L" OK: " + t + L" type:" + wideType + L" msg:" + answer;
            }};
}

}  // namespace

// The switch is turned into a plain bool as the argument is passed, so the whole call is built
// from one reading of it.
int NetworkCtrl::Thrift_GetBaseplateInfo(std::string& reply, const std::string& type) {
    return Run(
        PrinterTypeCall(L"Thrift_GetBaseplateInfo", kThriftGetBaseplateInfoFailed, CloudBaseplateTestSwitch,
                        TolvaneMethod::getBaseplateInfo, TolvaneMethod::getBaseplateInfoTest,
                        "getBaseplateInfo", "getBaseplateInfoTest", type),
        reply);
}

// Has a switch of its own, so layers can be asked from the test method while build plates still
// come from the normal one.
int NetworkCtrl::Thrift_GetLayerInfo(std::string& reply, const std::string& type) {
    return Run(PrinterTypeCall(L"Thrift_GetLayerInfo", kThriftGetLayerInfoFailed, CloudLayerTestSwitch,
                               TolvaneMethod::getLayerInfo, TolvaneMethod::getLayerInfoTest, "getLayerInfo",
                               "getLayerInfoTest", type),
               reply);
}

// The RPC takes the user id first and the session id second. The form holds the user id alone,
// under "id".
int NetworkCtrl::Thrift_GetUserInfo(std::string& reply, const std::string& tranId,
                                    const std::string& userId) {
    const std::wstring user = Wide(userId);
    CloudCall call{L"Thrift_GetUserInfo",
                   kThriftGetUserInfoFailed,
                   TolvaneMethod::getUserInfo,
                   {userId, tranId},
                   kCloudAccountPath,
                   "getUserInfo",
                   {{"id", userId}},
                   L" ++ Thrift_GetUserInfo BEGIN",
                   [user](const std::wstring& answer) {
                       return L" ++ Thrift_GetUserInfo OK:  userid:" + user + L" msg:" + answer;
                   }};
    // Set by hand because the call is not built by Plain. The success line still names the user,
    // but gets the size of the reply in place of its text.
    call.carriesSecret = true;
    return Run(call, reply);
}
