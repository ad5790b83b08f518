#pragma once
// What runs beside and after the start-up sequence: the start-up worker (the last printer,
// the database, banners and videos, the vendor materials, cached usage records, the crash
// report), the status thread that lets the printer configuration push the scene state to the
// page every 500 ms, and the shutdown that stops every loop and joins every worker.

#include <cstdint>
#include <functional>
#include <string>

struct StartupThreadServices {
    // One status update of the page (the model and undo state); the program installs the
    // printer configuration's status snapshot.
    std::function<void()> updateGraphStatus = [] {};
    // The status thread's wait on the exit semaphore: 0 when signalled, else timed out.
    uint32_t statusPeriodMs = 500;
    // Asks a running image-to-relief conversion to stop (the image editor lies above this
    // layer; the program installs it).
    std::function<void()> stopReliefConversion = [] {};
    // Told each shutdown step's log line as it is written (tests).
    std::function<void(const std::string&)> shutdownObserver;
};

void SetStartupThreadServices(StartupThreadServices services);
StartupThreadServices GetStartupThreadServices();

void* StartupWorker(void* unused);
int GetVendorMatVersion();
bool FetchVendorMatInfo(std::string& version, std::string& digest, std::string& url);
void* UpdateOtherStatus(void* unused);
int DestroyALL();

// The two threads of the start-up sequence: the status thread into StatusThreadHandle, the
// start-up worker detached.
void StartStatusThread();
void StartStartupWorker();
