// Any bytes as the user's local model list "model.info": loaded as at login, listed for the
// library page, and one entry marked and written back. The file may be cut short or edited:
// nothing may crash, and no entry may be listed twice.

#include <cstdint>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "file_fuzz_support.h"
#include "store/store_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    StoreCtrl& store = *StoreCtrl::instance();
    store.localModels.clear();
    if (!WriteFuzzFile(WStringToString(store.GetModelInfoPath()), data, size)) return 0;
    store.LocalModelInfo();
    store.LocalModelInfo();
    const std::vector<LocalModelEntry> entries = store.LocalModelsCopy();
    store.LocalModelInfo_GetModelList_Json(1, 8);
    store.LocalModelInfo_GetModelList_Json(2, 3);
    if (!entries.empty()) {
        const LocalModelEntry& first = entries.front();
        store.LocalModelInfo_GetSubModelList_Json(first.moid);
        LocalModelEntry found;
        store.FindLocalModelEntry(first.moid, first.subid, found);
        store.UpdateModelInfo(first.moid, first.subid, 0, false);
    }
    store.localModels.clear();
    ForgetFuzzErrors();
    return 0;
}
