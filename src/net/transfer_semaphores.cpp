#include "net/transfer_semaphores.h"

#include "common/process_semaphores.h"

// A transfer's progress check watches the shell's process semaphores: application exit,
// and the model store's list and details cancels.

namespace {

SemaphoreHandle Semaphore(TransferSemaphore which) {
    switch (which) {
        case TransferSemaphore::AppExitSemaphore:
            return ProcessSemaphores[::AppExitSemaphore];
        case TransferSemaphore::ModelListCancelSemaphore:
            return ProcessSemaphores[StoreListCancelSemaphore];
        case TransferSemaphore::ModelInfoCancelSemaphore:
            return ProcessSemaphores[::ModelInfoCancelSemaphore];
    }
    return ProcessSemaphores[::AppExitSemaphore];
}

}  // namespace

bool TakeTransferSemaphore(TransferSemaphore which, unsigned milliseconds) {
    return WaitSemaphore(Semaphore(which), milliseconds) == 0;
}

void SignalTransferSemaphore(TransferSemaphore which) { SignalSemaphore(Semaphore(which)); }
