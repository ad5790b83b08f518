#pragma once
// CPrintModel: the print-job control of the linked printer. So far it holds only the mark
// of the print-parameter assembly; the job threads, slots and sends join it with the job
// control.

#include <atomic>

#include "common/once_singleton.h"

class CPrintModel : public OnceSingleton<CPrintModel> {
public:
    // Records that the print parameters were assembled; nothing reads the mark back.
    void MarkParamsSet(int flag) { m_nParamsSet.store(flag, std::memory_order_relaxed); }
    int ParamsSetMark() const { return m_nParamsSet.load(std::memory_order_relaxed); }

private:
    friend class OnceSingleton<CPrintModel>;
    CPrintModel() = default;

    std::atomic<int> m_nParamsSet{0};
};
