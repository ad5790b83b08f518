#include "cloud/tolvane_service_definition.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/zq_assert.h"

namespace {

constexpr TolvaneFieldType Str = TolvaneFieldType::String;
constexpr TolvaneFieldType I16 = TolvaneFieldType::I16;
constexpr std::span<const TolvaneFieldDef> kNoFields;
constexpr TolvaneFieldDef kSuccess[] = {{"success", 0, Str}};

constexpr TolvaneFieldDef k_changePassword[] = {
    {"tranId", 1, Str}, {"oriPassword", 2, Str}, {"newPassword", 3, Str}};
constexpr TolvaneFieldDef k_changeUserPoints[] = {
    {"uore", 1, Str}, {"points", 2, Str}, {"descriptions", 3, Str}, {"time", 4, Str}, {"actionId", 5, Str}};
constexpr TolvaneFieldDef k_checkEmail[] = {{"email", 1, Str}};
constexpr TolvaneFieldDef k_checkLogin[] = {{"transactionID", 1, Str}};
constexpr TolvaneFieldDef k_checkUsername[] = {{"username", 1, Str}};
constexpr TolvaneFieldDef k_getActivateMail[] = {{"username", 1, Str}, {"password", 2, Str}};
constexpr TolvaneFieldDef k_getClientTranId[] = {{"username", 1, Str}, {"password", 2, Str}};
constexpr TolvaneFieldDef k_getLocation[] = {{"pid", 1, Str}, {"type", 2, Str}};
constexpr TolvaneFieldDef k_getUserIdByUorE[] = {{"uore", 1, Str}};
constexpr TolvaneFieldDef k_getUserInfo[] = {{"id", 1, Str}, {"tranId", 2, Str}};
constexpr TolvaneFieldDef k_getUserPoints[] = {{"userId", 1, Str}};
constexpr TolvaneFieldDef k_getUserPointsDetail[] = {{"uore", 1, Str},     {"startDt", 2, Str},
                                                     {"endDt", 3, Str},    {"ascSort", 4, Str},
                                                     {"pageSize", 5, Str}, {"pageNo", 6, Str}};
constexpr TolvaneFieldDef k_isRegister[] = {{"email", 1, Str}};
constexpr TolvaneFieldDef k_login[] = {{"username", 1, Str}, {"password", 2, Str}, {"klsFlag", 3, Str}};
constexpr TolvaneFieldDef k_logout[] = {{"tranId", 1, Str}};
constexpr TolvaneFieldDef k_registerEx[] = {{"username", 1, Str},    {"email", 2, Str}, {"password", 3, Str},
                                            {"cfmPassword", 4, Str}, {"ts", 5, Str},    {"md5", 6, Str},
                                            {"ws", 7, Str}};
constexpr TolvaneFieldDef k_resetPassword[] = {{"username", 1, Str}};
constexpr TolvaneFieldDef k_ifTraceUserData[] = {{"tranId", 1, Str}, {"flag", 2, I16}};
constexpr TolvaneFieldDef k_updateDeviceInfo[] = {{"userId", 1, Str}, {"sn", 2, Str}, {"dt", 3, Str}};
constexpr TolvaneFieldDef k_bindDevice[] = {{"tranId", 1, Str}, {"sn", 2, Str}, {"type", 3, Str}};
constexpr TolvaneFieldDef k_getClientInfo[] = {{"tranId", 1, Str}, {"sn", 2, Str}};
constexpr TolvaneFieldDef k_getBaseplateInfo[] = {{"id", 1, Str}};
constexpr TolvaneFieldDef k_getBaseplateInfoTest[] = {{"id", 1, Str}};
constexpr TolvaneFieldDef k_getDeviceInfo[] = {{"tranId", 1, Str}, {"sn", 2, Str}};
constexpr TolvaneFieldDef k_getDeviceParameters[] = {{"id", 1, Str}, {"online", 2, Str}};
constexpr TolvaneFieldDef k_getDeviceParametersV2[] = {
    {"type", 1, Str}, {"layer", 2, Str}, {"mat", 3, Str}, {"nozzle", 4, Str}, {"qlty", 5, Str}};
constexpr TolvaneFieldDef k_getDeviceParametersV2Test[] = {
    {"type", 1, Str}, {"layer", 2, Str}, {"mat", 3, Str}, {"nozzle", 4, Str}, {"qlty", 5, Str}};
constexpr TolvaneFieldDef k_getFilamentInfo[] = {{"tranId", 1, Str}, {"sn", 2, Str}, {"vcode", 3, Str}};
constexpr TolvaneFieldDef k_getLayerInfo[] = {{"id", 1, Str}};
constexpr TolvaneFieldDef k_getLayerInfoTest[] = {{"id", 1, Str}};
constexpr TolvaneFieldDef k_getMyDeviceInfo[] = {{"tranId", 1, Str}, {"sn", 2, Str}};
constexpr TolvaneFieldDef k_getMyDeviceList[] = {{"tranId", 1, Str}};
constexpr TolvaneFieldDef k_getOnlineDeviceList[] = {{"tranId", 1, Str}, {"devices", 2, Str}};
constexpr TolvaneFieldDef k_getPrinterInfo[] = {{"tranId", 1, Str}, {"sn", 2, Str}};
constexpr TolvaneFieldDef k_getServiceInfoList[] = {
    {"tranId", 1, Str}, {"sn", 2, Str}, {"pageNo", 3, Str}, {"pageSize", 4, Str}};
constexpr TolvaneFieldDef k_getSpecialPrinterInfo[] = {{"sn", 1, Str}};
constexpr TolvaneFieldDef k_unbindDevice[] = {{"tranId", 1, Str}, {"sn", 2, Str}};
constexpr TolvaneFieldDef k_uploadInstruction[] = {{"sn", 1, Str}, {"code", 2, Str}};
constexpr TolvaneFieldDef k_uploadServiceInfo[] = {{"serviceInfo", 1, Str}};
constexpr TolvaneFieldDef k_getMoFileURL[] = {{"jsonStr", 1, Str}};

constexpr TolvaneMethodDef kMethods[] = {
    {"changePassword",
     {"TolvaneService_changePassword_args", k_changePassword},
     {"TolvaneService_changePassword_result", kSuccess}},
    {"changeUserPoints",
     {"TolvaneService_changeUserPoints_args", k_changeUserPoints},
     {"TolvaneService_changeUserPoints_result", kSuccess}},
    {"checkEmail",
     {"TolvaneService_checkEmail_args", k_checkEmail},
     {"TolvaneService_checkEmail_result", kSuccess}},
    {"checkLogin",
     {"TolvaneService_checkLogin_args", k_checkLogin},
     {"TolvaneService_checkLogin_result", kSuccess}},
    {"checkUsername",
     {"TolvaneService_checkUsername_args", k_checkUsername},
     {"TolvaneService_checkUsername_result", kSuccess}},
    {"getActivateMail",
     {"TolvaneService_getActivateMail_args", k_getActivateMail},
     {"TolvaneService_getActivateMail_result", kSuccess}},
    {"getClientTranId",
     {"TolvaneService_getClientTranId_args", k_getClientTranId},
     {"TolvaneService_getClientTranId_result", kSuccess}},
    {"getLocation",
     {"TolvaneService_getLocation_args", k_getLocation},
     {"TolvaneService_getLocation_result", kSuccess}},
    {"getUserIdByUorE",
     {"TolvaneService_getUserIdByUorE_args", k_getUserIdByUorE},
     {"TolvaneService_getUserIdByUorE_result", kSuccess}},
    {"getUserInfo",
     {"TolvaneService_getUserInfo_args", k_getUserInfo},
     {"TolvaneService_getUserInfo_result", kSuccess}},
    {"getUserPoints",
     {"TolvaneService_getUserPoints_args", k_getUserPoints},
     {"TolvaneService_getUserPoints_result", kSuccess}},
    {"getUserPointsDetail",
     {"TolvaneService_getUserPointsDetail_args", k_getUserPointsDetail},
     {"TolvaneService_getUserPointsDetail_result", kSuccess}},
    {"isRegister",
     {"TolvaneService_isRegister_args", k_isRegister},
     {"TolvaneService_isRegister_result", kSuccess}},
    {"login", {"TolvaneService_login_args", k_login}, {"TolvaneService_login_result", kSuccess}},
    {"logout", {"TolvaneService_logout_args", k_logout}, {"TolvaneService_logout_result", kNoFields}},
    {"registerEx",
     {"TolvaneService_registerEx_args", k_registerEx},
     {"TolvaneService_registerEx_result", kSuccess}},
    {"resetPassword",
     {"TolvaneService_resetPassword_args", k_resetPassword},
     {"TolvaneService_resetPassword_result", kSuccess}},
    {"ifTraceUserData",
     {"TolvaneService_ifTraceUserData_args", k_ifTraceUserData},
     {"TolvaneService_ifTraceUserData_result", kSuccess}},
    {"updateDeviceInfo",
     {"TolvaneService_updateDeviceInfo_args", k_updateDeviceInfo},
     {"TolvaneService_updateDeviceInfo_result", kSuccess}},
    {"bindDevice",
     {"TolvaneService_bindDevice_args", k_bindDevice},
     {"TolvaneService_bindDevice_result", kSuccess}},
    {"getClientInfo",
     {"TolvaneService_getClientInfo_args", k_getClientInfo},
     {"TolvaneService_getClientInfo_result", kSuccess}},
    {"getBaseplateInfo",
     {"TolvaneService_getBaseplateInfo_args", k_getBaseplateInfo},
     {"TolvaneService_getBaseplateInfo_result", kSuccess}},
    {"getBaseplateInfoTest",
     {"TolvaneService_getBaseplateInfoTest_args", k_getBaseplateInfoTest},
     {"TolvaneService_getBaseplateInfoTest_result", kSuccess}},
    {"getDeviceInfo",
     {"TolvaneService_getDeviceInfo_args", k_getDeviceInfo},
     {"TolvaneService_getDeviceInfo_result", kSuccess}},
    {"getDeviceParameters",
     {"TolvaneService_getDeviceParameters_args", k_getDeviceParameters},
     {"TolvaneService_getDeviceParameters_result", kSuccess}},
    {"getDeviceParametersV2",
     {"TolvaneService_getDeviceParametersV2_args", k_getDeviceParametersV2},
     {"TolvaneService_getDeviceParametersV2_result", kSuccess}},
    {"getDeviceParametersV2Test",
     {"TolvaneService_getDeviceParametersV2Test_args", k_getDeviceParametersV2Test},
     {"TolvaneService_getDeviceParametersV2Test_result", kSuccess}},
    {"getFilamentInfo",
     {"TolvaneService_getFilamentInfo_args", k_getFilamentInfo},
     {"TolvaneService_getFilamentInfo_result", kSuccess}},
    {"getLayerInfo",
     {"TolvaneService_getLayerInfo_args", k_getLayerInfo},
     {"TolvaneService_getLayerInfo_result", kSuccess}},
    {"getLayerInfoTest",
     {"TolvaneService_getLayerInfoTest_args", k_getLayerInfoTest},
     {"TolvaneService_getLayerInfoTest_result", kSuccess}},
    {"getMyDeviceInfo",
     {"TolvaneService_getMyDeviceInfo_args", k_getMyDeviceInfo},
     {"TolvaneService_getMyDeviceInfo_result", kSuccess}},
    {"getMyDeviceList",
     {"TolvaneService_getMyDeviceList_args", k_getMyDeviceList},
     {"TolvaneService_getMyDeviceList_result", kSuccess}},
    {"getOnlineDeviceList",
     {"TolvaneService_getOnlineDeviceList_args", k_getOnlineDeviceList},
     {"TolvaneService_getOnlineDeviceList_result", kSuccess}},
    {"getPrinterInfo",
     {"TolvaneService_getPrinterInfo_args", k_getPrinterInfo},
     {"TolvaneService_getPrinterInfo_result", kSuccess}},
    {"getServiceInfoList",
     {"TolvaneService_getServiceInfoList_args", k_getServiceInfoList},
     {"TolvaneService_getServiceInfoList_result", kSuccess}},
    {"getSpecialPrinterInfo",
     {"TolvaneService_getSpecialPrinterInfo_args", k_getSpecialPrinterInfo},
     {"TolvaneService_getSpecialPrinterInfo_result", kSuccess}},
    {"unbindDevice",
     {"TolvaneService_unbindDevice_args", k_unbindDevice},
     {"TolvaneService_unbindDevice_result", kSuccess}},
    {"uploadInstruction",
     {"TolvaneService_uploadInstruction_args", k_uploadInstruction},
     {"TolvaneService_uploadInstruction_result", kSuccess}},
    {"uploadServiceInfo",
     {"TolvaneService_uploadServiceInfo_args", k_uploadServiceInfo},
     {"TolvaneService_uploadServiceInfo_result", kSuccess}},
    {"getMoFileURL",
     {"TolvaneService_getMoFileURL_args", k_getMoFileURL},
     {"TolvaneService_getMoFileURL_result", kSuccess}},
    {"getClientIP",
     {"TolvaneService_getClientIP_args", kNoFields},
     {"TolvaneService_getClientIP_result", kSuccess}},
};
static_assert(std::size(kMethods) == kTolvaneMethodCount);

}  // namespace

std::span<const TolvaneMethodDef> TolvaneServiceMethods() {
    return kMethods;
}

const TolvaneMethodDef& TolvaneServiceMethod(TolvaneMethod method) {
    const auto index = static_cast<size_t>(method);
    ZQ_ASSERT(index < kTolvaneMethodCount);
    return kMethods[index];
}

const TolvaneMethodDef* FindTolvaneServiceMethod(std::string_view name) {
    static const std::unordered_map<std::string_view, const TolvaneMethodDef*> byName = [] {
        std::unordered_map<std::string_view, const TolvaneMethodDef*> map;
        for (const TolvaneMethodDef& method : kMethods) map.emplace(method.name, &method);
        return map;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}
