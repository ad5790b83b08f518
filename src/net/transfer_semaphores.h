#pragma once
// The process semaphores that a transfer's progress check watches: application exit and
// the model store's list and details cancels. A successful take consumes one signal.

enum class TransferSemaphore { AppExitSemaphore, ModelListCancelSemaphore, ModelInfoCancelSemaphore };

// true when the semaphore was taken within `milliseconds` (0: only tried).
bool TakeTransferSemaphore(TransferSemaphore which, unsigned milliseconds);
void SignalTransferSemaphore(TransferSemaphore which);
