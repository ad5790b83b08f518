#pragma once
// The threads of page requests. A long request answers from one worker thread of its own,
// which holds the reply channel and the request's own copy of its parameters; a
// fire-and-forget worker gets no reply channel. Workers never touch the page views or the
// view state themselves: they reply through the channel or run such work on the main queue.

#include <chrono>
#include <cstddef>
#include <functional>

#include "common/browser_callback.h"

// Retains the reply channel and starts one thread that adopts it, runs `work` with it and
// releases it. `work` carries the request's parameters by value. The thread joins
// ProgramWorkerThreads, which the shutdown joins.
void StartRequestWorker(const BrowserCallbackRef& callback,
                        std::function<void(const BrowserCallbackRef&)> work);
// A thread without a reply channel, in ProgramWorkerThreads as well.
void StartDetachedWorker(std::function<void()> work);
// As StartRequestWorker, but the thread stays joinable in the handle or the group (the
// shutdown joins it there).
class WorkerThreadHandle;
class WorkerThreadGroup;
void StartJoinableRequestWorker(WorkerThreadHandle& handle, const BrowserCallbackRef& callback,
                                std::function<void(const BrowserCallbackRef&)> work);
void StartJoinableRequestWorker(WorkerThreadGroup& group, const BrowserCallbackRef& callback,
                                std::function<void(const BrowserCallbackRef&)> work);
// As the handle's StartReplacing: a thread still held is not waited for here.
void StartReplacingRequestWorker(WorkerThreadHandle& handle, const BrowserCallbackRef& callback,
                                 std::function<void(const BrowserCallbackRef&)> work);
// As StartDetachedWorker, but the thread stays joinable in the handle (a thread still held
// is joined first).
void StartJoinableWorker(WorkerThreadHandle& handle, std::function<void()> work);
// As StartJoinableWorker, but the thread first waits for the one held before (the handle's
// StartAfter): the caller never waits, and the works run one after the other.
void StartQueuedWorker(WorkerThreadHandle& handle, std::function<void()> work);
// Workers of either kind that have not ended yet.
size_t RunningPageWorkers();
