#pragma once
// The model store client. So far it holds what the start-up sequence needs of it; the
// store's lists, transfers and library join it with the store client.

#include "common/once_singleton.h"

class StoreCtrl : public OnceSingleton<StoreCtrl> {
public:
    // Deletes every file below the temp folder (subfolders included) whose name ends in "tmp".
    void DeleteTempFiles();

private:
    friend class OnceSingleton<StoreCtrl>;
    StoreCtrl() = default;
};
