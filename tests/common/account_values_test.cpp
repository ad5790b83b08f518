#include "common/account_values.h"

#include <gtest/gtest.h>

#include <string>

#include "common/data_folders.h"

namespace {

// An account the test sets up; counts the id reads.
class FakeAccount final : public AccountValues {
public:
    bool loggedIn = false;
    std::string userId;
    int userIdReads = 0;

    bool LoggedIn() override { return loggedIn; }
    int LoadUserIDFromConfig(std::string& id) override {
        ++userIdReads;
        if (userId.empty()) return -1;
        id = userId;
        return 0;
    }
    int LoadTranIDFromConfig(std::string&) override { return -1; }
    bool traceUserData() override { return false; }
};

class AccountValuesTest : public ::testing::Test {
protected:
    // The test environment's provider goes back after each test.
    void TearDown() override { SetAccountValues(m_before); }

    AccountValues* const m_before = &AccountValuesInUse();
};

TEST_F(AccountValuesTest, WithoutAProviderNobodyIsLoggedInAndNoIdIsStored) {
    SetAccountValues(nullptr);
    AccountValues& account = AccountValuesInUse();
    EXPECT_FALSE(account.LoggedIn());
    EXPECT_FALSE(account.traceUserData());
    std::string id = "preset";
    EXPECT_NE(account.LoadUserIDFromConfig(id), 0);
    EXPECT_NE(account.LoadTranIDFromConfig(id), 0);
    EXPECT_EQ(id, "preset");
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");
}

TEST_F(AccountValuesTest, TheUserFolderFollowsTheInstalledAccount) {
    FakeAccount account;
    account.userId = "abc";
    SetAccountValues(&account);
    EXPECT_EQ(&AccountValuesInUse(), &account);

    // A stored id of a logged-out user is not even read.
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");
    EXPECT_EQ(account.userIdReads, 0);

    account.loggedIn = true;
    EXPECT_EQ(GetUserFolderName(), "900150983CD24FB0D6963F7D28E17F72");
    account.userId.clear();  // logged in, but no id can be read
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");
    EXPECT_EQ(account.userIdReads, 2);
}

}  // namespace
