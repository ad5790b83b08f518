#pragma once
// The printer status poll of the main page: one persistent "async_read_printer_status" request
// starts a thread that passes every 200 ms, follows the link state, notices a USB printer that
// was swapped, links a newly plugged USB printer by itself and pushes the printer and
// application status to the page through the request's success reply, until the program
// exits or the page cancels the request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/browser_callback.h"

// The poll's waits. The defaults wait for real; tests step the poll without them.
struct StatusPollClock {
    // Waits up to `timeoutMs` on the status-wake semaphore; true when it was signalled.
    std::function<bool(uint32_t timeoutMs)> waitWake;
    // The short pause after starting the auto-link or the unlink worker.
    std::function<void(std::chrono::milliseconds)> pause;
};
StatusPollClock DefaultStatusPollClock();
void SetStatusPollClock(StatusPollClock clock);

class PrinterStatusPoll {
public:
    explicit PrinterStatusPoll(BrowserCallbackRef reply);

    // The whole thread body: passes until the exit or the cancel semaphore can be taken.
    void Run();
    // One pass (step of the loop).
    void Pass();
    // The exit or the cancel semaphore was taken: the poll ends.
    static bool StopRequested();

    long PassCount() const { return m_pass; }

private:
    // Pushes the status object: the printer part when asked, the application part always.
    void Push(bool printerPart, int state, bool busy, bool sending);

    BrowserCallbackRef m_reply;
    StatusPollClock m_clock;
    long m_pass = 0;
    int m_lastStatus = -1;
    int m_lastAccess = 0;
};

void PrinterStatusPollThread(BrowserCallbackRef reply);
// Links the USB printer of that serial (no reply channel); failures are only logged.
void UsbAutoLinkThread(std::wstring serial);
