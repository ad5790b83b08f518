#pragma once
// The support page's workers: the preview of a model's supports and the two re-detections
// with a new overhang angle. Each answers its request itself and redraws through the handler
// object that started the latest of them.

#include <memory>

#include "common/browser_callback.h"

class BrowserCallbackAsycn;

// The handler object that started the latest support worker (replaced by each such request
// before its worker starts).
std::shared_ptr<BrowserCallbackAsycn> RememberedSupportHandler();
void SetRememberedSupportHandler(std::shared_ptr<BrowserCallbackAsycn> handler);

// What a change-angle request gives its worker; the worker owns it and the retained reply
// channel in it.
struct SupportAngleRequest {
    float angle = 30.0f;
    float area = 3.0f;
    float length = 5.0f;
    bool isRenderStl = false;
    void* callback = nullptr;  // from RetainRpcCallback
    unsigned ticket = 0;       // the rebuild's turn (support_rebuild_queue.h)
};

// The worker of "async_preview_support": the selected model alone in support editing, its
// supports detected with the page's first values; no reply without a selected model.
void SupportPreviewThread(void* retainedCallback, unsigned ticket);
// The workers of the change-angle requests of the surface and the edge list.
void NormalSupportAngleThread(std::unique_ptr<SupportAngleRequest> request);
void SuspendSupportAngleThread(std::unique_ptr<SupportAngleRequest> request);
