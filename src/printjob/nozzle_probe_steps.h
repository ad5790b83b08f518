#pragma once
// The steps that the nozzle-height probes and calibrations share: moves, waits and the
// printer's model and record as they were when the operation began. Private to printjob.

#include <chrono>
#include <cstdint>

#include "printjob/nozzle_probes.h"
#include "toolpath/printer_info.h"

class PrinterCtrl;

inline constexpr int kProbeX = 0;
inline constexpr int kProbeY = 1;
inline constexpr int kProbeZ = 2;
inline constexpr int kProbeTouchInput = 7;
// 999 while a probe program's height is read.
inline constexpr int kProbeReadVariable = 148;

// The input counts as touched when (level not 0) equals the polarity.
inline bool ProbeTouched(int32_t level, bool polarity) {
    return (level != 0) == polarity;
}

struct ProbeSteps {
    ProbeSteps();

    // Move Z to height h (the Z position -h); X and Y together. Results are not used.
    void MoveToHeight(double height, double speed) const;
    void MoveTo(double x, double y, double speed) const;
    // Until the first idle answer.
    int Wait(int seconds) const;
    // Only over a network link.
    void NetworkPause(std::chrono::milliseconds pause) const;
    // The platform probe's output: 17 on models 6 and 7, 19 on models 9 and 10, after which
    // the latter pause.
    void SwitchPlatformOutput(int state, std::chrono::milliseconds pause) const;
    void SwitchPlatformOutput(int state) const {
        SwitchPlatformOutput(state, std::chrono::milliseconds(500));
    }

    PrinterCtrl* ctrl;
    PrinterInfo record;
    int model = -2;
    bool network = false;
};
