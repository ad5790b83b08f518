/*
 * Empties the lists of the shared StoreCtrl instance, taking for each guarded list the lock that
 * belongs to it.
 */
#include "support/store_client_lists.h"

#include <mutex>
#include <vector>

#include "store/store_ctrl.h"

namespace zq::test {

void ResetStoreClientLists() {
    StoreCtrl* store = StoreCtrl::instance();
    {
        std::lock_guard<std::mutex> lock(store->uploadTasksMutex);
        // The list holds raw pointers, so clearing it alone would leak the tasks.
        for (UploadTaskInfo* task : store->uploadTasks) delete task;
        store->uploadTasks.clear();
    }
    LockSpinFlag(&store->subModelUploadLock);
    std::vector<UploadTaskInfo*> records;
    // Swapping keeps the spin flag held only briefly; the records are deleted after its release.
    records.swap(store->subModelUploadTasks);
    UnlockSpinFlag(&store->subModelUploadLock);
    for (UploadTaskInfo* record : records) delete record;
    StoreCtrl::ForgetChosenPictures();
    store->SetModelDetailJson("");
    store->listEntries.clear();
    LockSpinFlag(&store->localModelsLock);
    store->localModels.clear();
    UnlockSpinFlag(&store->localModelsLock);
}

}  // namespace zq::test
