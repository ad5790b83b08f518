#pragma once
// Nozzle-height probing of older printers: the waits of the probes, the flags of the touch
// switch and input-11 watches, and the codes of the probes that have no measurement. The
// probes themselves are members of CPrintModel (nozzle_probes.cpp); the calibrations built
// on them are in nozzle_calibration.cpp.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Set when input 11 was seen closed; nothing reads it.
extern std::atomic<bool> Input11Seen;

// A strain probe whose five passes found no two touches within 0.1 mm.
inline constexpr int kProbeNotConverged = -1905;
// A step or program probe that ended without a measurement.
inline constexpr int kProbeNoMeasurement = -1906;

// The strain probe's clock for its pass time limit, in monotonic seconds; its sleeps and the
// step probe's exit waits go through the maintenance clock. Empty: the steady clock.
void SetProbeSecondsClock(std::function<double()> seconds);
double ProbeSeconds();

// The package resource folder's probe program `name`, as a UTF-8 path with forward slashes.
std::string ProbeProgramPath(const std::wstring& name);
