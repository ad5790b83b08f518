// The logged-in user's folders, apart from the other data folders: they read the account and
// its digest, which a program that only reads the configuration does not need.

#include "common/account_values.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/text_conversions.h"

std::wstring GetUserModelFolderPath() {
    return GetConfigFilePath(false) + L"/Data/Model/" + StringToWString(GetUserFolderName());
}

std::string GetUserFolderName() {
    std::string userId;
    AccountValues& account = AccountValuesInUse();
    if (account.LoggedIn()) account.LoadUserIDFromConfig(userId);
    if (userId.empty()) return "DefaultUser";
    std::string digest = MD5HexString(userId);
    return StringToUpper(digest);
}
