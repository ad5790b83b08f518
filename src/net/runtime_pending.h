#pragma once
// Stand-ins for common runtime services that are being completed elsewhere; same names and
// signatures, replaced by the real headers once they land.

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using RequestParams = std::vector<std::pair<std::string, std::string>>;

std::string UrlEncode(const std::string& text);
std::string& StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
std::string& StringToUpper(std::string& text);
std::string MD5HexString(const std::string& bytes);
std::int64_t GetRandomNumber(std::int64_t low, std::int64_t range);

void SortRequestParams(RequestParams& params);
std::string UrlEncodeComponent(const std::string& text);
bool IsDoubleEqual(double a, double b);
std::string String_Encrypt(const std::string& text);
std::string String_Decrypt(const std::string& hex);

bool GetPackageKey(const std::string& name, std::string& value);
void SetPackageKeysFile(const std::string& path);

int ReadConfigValue(const std::string& section, const std::string& key, std::string& value);
int WriteConfigValue(const std::string& section, const std::string& key, const std::string& value, bool save);
int DeleteConfigKey(const std::string& section, const std::string& key);

int Json_GetData(cJSON* node, const std::string& name, std::string& out);
int Json_GetData_INT(cJSON* node, const std::string& name, int& out);

// The process semaphores a transfer watches.
enum class TransferSemaphore { AppExit, ModelListCancel, ModelInfoCancel };
// true when the semaphore was taken within `milliseconds` (0: only tried).
bool TakeTransferSemaphore(TransferSemaphore which, unsigned milliseconds);
void SignalTransferSemaphore(TransferSemaphore which);
