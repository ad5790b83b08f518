#include "common/account_values.h"

#include "common/installed.h"

namespace {

// What is known before the printer configuration is installed: nobody is logged in.
class NoAccount final : public AccountValues {
public:
    bool LoggedIn() override { return false; }
    int LoadUserIDFromConfig(std::string&) override { return kNothingStored; }
    int LoadTranIDFromConfig(std::string&) override { return kNothingStored; }
    bool traceUserData() override { return false; }

private:
    static constexpr int kNothingStored = -1;
};

NoAccount g_noAccount;
Installed<AccountValues> g_account(&g_noAccount);

}  // namespace

void SetAccountValues(AccountValues* values) {
    g_account.Install(values);
}

AccountValues& AccountValuesInUse() {
    return g_account.Get("AccountValuesInUse");
}
