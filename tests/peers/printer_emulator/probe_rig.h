#pragma once
// The emulated printer's nozzle-height probing: a touch input that closes when the platform
// rises to a height the test sets, a strain sensor that touches at a different height on each
// pass, and a probe program that leaves the printer idle at the touch height. It sits in front
// of the classic decoder: Z moves keep the axis position in steps (Z position -h is height h),
// and every other command goes to the plain decoder.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "peers/printer_emulator/classic_decoder.h"

namespace zq::peers {

struct ProbeSettings {
    // Heights at which the touch input closes, one per touch in order (a touch ends when the
    // platform is lowered 0.5 mm or more below it); the last one repeats. Empty: never.
    std::vector<double> touchHeights;
    int touchPort = 7;
    int touchedLevel = 0;  // what the input reads while touched
    int releasedLevel = 1;
    // The probe program (any G-code program started with 'X'): the printer stays busy for this
    // many idle queries, then idles with the platform at the touch height.
    int programBusyQueries = 0;
    bool programNeverIdles = false;
    // While the program runs the platform stands at this height (0: at the touch height).
    double programBusyHeight = 0;
};

struct ProbeReport {
    int touches = 0;              // touch reads that began a touch
    int jogs = 0;                 // Z jogs
    int touchReads = 0;           // reads of the touch input
    int programsRun = 0;          // probe programs started
    bool programRunning = false;  // one has started and not yet idled
    double height = 0;            // the platform's height now
};

class ProbeRig {
public:
    // Installs the rig's opcodes on the decoder of one printer.
    static std::shared_ptr<ProbeRig> InstallOn(ClassicDecoder& decoder);

    void Set(const ProbeSettings& settings);
    // From now on the programs stay busy (`programNeverIdles`), or idle again as set; the
    // touches go on where they are.
    void HoldPrograms(bool hold);
    ProbeReport Report() const;

    // Z height (mm) of a raw Z position, with the Z steps per mm of the information block.
    static double HeightOfSteps(const PrinterState& s, int32_t steps);
    static int32_t StepsOfHeight(const PrinterState& s, double height);

private:
    Replies Move(const uint8_t* frame, size_t length, PrinterState& s);
    Replies Input(const uint8_t* frame, size_t length, PrinterState& s);
    Replies Start(const uint8_t* frame, size_t length, PrinterState& s);
    Replies Variable(const uint8_t* frame, size_t length, PrinterState& s);
    double CurrentTouch() const;
    // The program has stopped at the touch: the printer idles there, touched.
    void SettleAtTouch(PrinterState& s);

    ClassicDecoder m_plain;
    mutable std::mutex m_mutex;
    ProbeSettings m_settings;
    ProbeReport m_report;
    size_t m_touchIndex = 0;
    bool m_touching = false;
    bool m_programRunning = false;
    int m_busyLeft = 0;
};

// The fields of the printer information record as the printer keeps them in its data blocks
// (what SavePrinterInfoToSD wrote): absent fields read NaN, the plate index 0.
struct StoredPrinterFields {
    double nozzleHeight;
    double nozzleDiameter;
    double platformLevel[9];
    int32_t basePlateIndex;
};
StoredPrinterFields ReadStoredPrinterFields(const PrinterState& s);
// Stores them the same way, for a printer that starts with them.
void WriteStoredPrinterFields(PrinterState& s, double nozzleHeight, const double (&levels)[9],
                              double nozzleDiameter, int32_t basePlateIndex);

}  // namespace zq::peers
