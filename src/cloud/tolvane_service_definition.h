#pragma once
// The cloud account and device service: its 41 methods in the service's order, each with the
// fields of its argument and result record. This one descriptor drives the records, their
// wire form, the client, the dispatcher and the session wrapper.

#include <cstdint>
#include <span>
#include <string_view>

// Type codes of the Thrift binary protocol that the records declare.
enum class TolvaneFieldType : int8_t { String = 11, I16 = 6 };

struct TolvaneFieldDef {
    const char* name;  // also the archive key and the text-form label
    int16_t id;
    TolvaneFieldType type;
};

struct TolvaneRecordDef {
    const char* className;  // "TolvaneService_<method>_args" / "_result"; the struct name
    std::span<const TolvaneFieldDef> fields;
};

struct TolvaneMethodDef {
    const char* name;  // as it travels in the message header
    TolvaneRecordDef args;
    TolvaneRecordDef result;  // every result holds field 0 "success" but that of logout
    bool returnsText() const { return !result.fields.empty(); }
};

// The service's methods, in the service's order.
#define ZQ_TOLVANE_METHODS(X)    \
    X(changePassword)            \
    X(changeUserPoints)          \
    X(checkEmail)                \
    X(checkLogin)                \
    X(checkUsername)             \
    X(getActivateMail)           \
    X(getClientTranId)           \
    X(getLocation)               \
    X(getUserIdByUorE)           \
    X(getUserInfo)               \
    X(getUserPoints)             \
    X(getUserPointsDetail)       \
    X(isRegister)                \
    X(login)                     \
    X(logout)                    \
    X(registerEx)                \
    X(resetPassword)             \
    X(ifTraceUserData)           \
    X(updateDeviceInfo)          \
    X(bindDevice)                \
    X(getClientInfo)             \
    X(getBaseplateInfo)          \
    X(getBaseplateInfoTest)      \
    X(getDeviceInfo)             \
    X(getDeviceParameters)       \
    X(getDeviceParametersV2)     \
    X(getDeviceParametersV2Test) \
    X(getFilamentInfo)           \
    X(getLayerInfo)              \
    X(getLayerInfoTest)          \
    X(getMyDeviceInfo)           \
    X(getMyDeviceList)           \
    X(getOnlineDeviceList)       \
    X(getPrinterInfo)            \
    X(getServiceInfoList)        \
    X(getSpecialPrinterInfo)     \
    X(unbindDevice)              \
    X(uploadInstruction)         \
    X(uploadServiceInfo)         \
    X(getMoFileURL)              \
    X(getClientIP)

enum class TolvaneMethod : uint8_t {
#define ZQ_TOLVANE_ENUM(name) name,
    ZQ_TOLVANE_METHODS(ZQ_TOLVANE_ENUM)
#undef ZQ_TOLVANE_ENUM
};
inline constexpr size_t kTolvaneMethodCount = 41;

std::span<const TolvaneMethodDef> TolvaneServiceMethods();
const TolvaneMethodDef& TolvaneServiceMethod(TolvaneMethod method);
// nullptr when the service has no method of that name (names are case-sensitive).
const TolvaneMethodDef* FindTolvaneServiceMethod(std::string_view name);
