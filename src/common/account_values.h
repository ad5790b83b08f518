#pragma once
// The cloud account as the folders below the printer configuration see it: whether a user
// is logged in and the ids stored for the account. The printer configuration provides it,
// installed at start-up; until then no user is logged in and no id is stored.

#include <string>

class AccountValues {
public:
    virtual ~AccountValues() = default;
    virtual bool LoggedIn() = 0;
    // Global/"UserID" and "TranID", deciphered: 0 or a code; the output is untouched on
    // failure.
    virtual int LoadUserIDFromConfig(std::string& userId) = 0;
    virtual int LoadTranIDFromConfig(std::string& tranId) = 0;
    // Whether the logged-in account allows usage tracing.
    virtual bool traceUserData() = 0;
};

// The provider in use; nullptr puts back the logged-out stand-in. Not owned.
void SetAccountValues(AccountValues* values);
AccountValues& AccountValuesInUse();
