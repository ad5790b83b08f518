#pragma once
// The model store client. So far it holds what the start-up sequence needs of it; the
// store's lists, transfers and library join it with the store client.

#include <string>
#include <vector>

#include "common/once_singleton.h"
#include "common/sync_helpers.h"
#include "store/local_model_entry.h"

class StoreCtrl : public OnceSingleton<StoreCtrl> {
public:
    // Deletes every file below the temp folder (subfolders included) whose name ends in "tmp".
    void DeleteTempFiles();

    // The local library: appends every complete entry of the current user's list file
    // "model.info" (downloaded 1) to localModels; a missing or unreadable file adds none.
    void LocalModelInfo();
    // The current user's model folder + "/model.info".
    std::wstring GetModelInfoPath();
    std::vector<LocalModelEntry> LocalModelsCopy();

    // The sub-models the library knows, in the order added; under localModelsLock.
    std::vector<LocalModelEntry> localModels;
    SpinFlag localModelsLock{0};

private:
    friend class OnceSingleton<StoreCtrl>;
    StoreCtrl() = default;
};
