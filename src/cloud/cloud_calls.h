#pragma once
// The cloud call layer's switches and codes; the calls are NetworkCtrl's "Thrift_" members.

#include <atomic>

// Process-wide developer switches: the test variants of three service methods. Nothing in
// the program turns them on.
extern std::atomic<bool> CloudDeviceParametersTestSwitch;
extern std::atomic<bool> CloudBaseplateTestSwitch;
extern std::atomic<bool> CloudLayerTestSwitch;

// Optional package setting: the port of the HTTPS form interface (tests); absent, the
// URL carries none.
inline constexpr const char* kCloudHttpsPortSetting = "CloudHttpsPort";

// Developer package setting: non-zero lets the RPC transport carry the calls whose
// arguments hold a session id or a password over plain TCP; by default they go over HTTPS.
inline constexpr const char* kCloudSecretsOverRpcSetting = "CloudSecretsOverRpc";

inline constexpr const char* kCloudAccountPath = "/morvex/api";
inline constexpr const char* kCloudDevicePath = "/castrell/api";
// The reply of every call while the cloud service has no address.
inline constexpr const char* kServiceNotConfiguredReply = "service not configured";

inline constexpr int kThriftCheckLoginFailed = -2801;
inline constexpr int kThriftUploadServiceInfoFailed = -2802;
inline constexpr int kThriftGetDeviceParametersFailed = -2803;
inline constexpr int kThriftGetDeviceParametersV2Failed = -2804;
inline constexpr int kThriftGetFilamentInfoFailed = -2805;
inline constexpr int kThriftIfTraceUserDataFailed = -2809;
inline constexpr int kThriftRegisterFailed = -2810;
inline constexpr int kThriftLoginFailed = -2811;
inline constexpr int kThriftLogoutFailed = -2812;
inline constexpr int kThriftGetOnlineDeviceListFailed = -2813;
inline constexpr int kThriftGetMyDeviceListFailed = -2814;
inline constexpr int kThriftResetPasswordFailed = -2815;
inline constexpr int kThriftCheckUsernameFailed = -2816;
inline constexpr int kThriftCheckEmailFailed = -2817;
inline constexpr int kThriftUnbindDeviceFailed = -2818;
inline constexpr int kThriftBindDeviceFailed = -2819;
inline constexpr int kThriftGetBaseplateInfoFailed = -2820;
inline constexpr int kThriftGetLayerInfoFailed = -2821;
inline constexpr int kThriftGetUserInfoFailed = -2822;
