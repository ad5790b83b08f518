// Stop, pause and resume on an emulated older printer (step by step, with the filament and
// door checks) and on a network-generation printer (one control word and its exit variable).

#include <filesystem>

#include "common/error_code.h"
#include "common/log.h"
#include "common/translation.h"
#include "print_job_fixture.h"
#include "printer/direct_print_fixture.h"
#include "printer/printer_ctrl.h"
#include "support/file_text.h"

namespace {

namespace peers = zq::peers;

// Drives the stepwise control path. The helpers read and write the emulated printer's state
// directly, while m_config->m_nPrinterStatus holds the program's own idea of the status; the tests
// set that one to choose the starting point.
class OlderControl : public zq::test::DirectPrintUsbFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        DirectPrintUsbFixture::SetUp();
        // InstallJob resets the configuration, so the printer record has to be set after it.
        InstallJob();
        Model(10004);  // a ZQ Crate: it has a door switch
    }
    void TearDown() override {
        // The job's threads are joined here, before the USB fixture under them is taken down.
        RemoveJob();
        DirectPrintUsbFixture::TearDown();
    }
    void Model(int type) {
        PrinterInfo record = zq::test::OlderPrinter(360);
        record.m_nSystemType = type;
        m_config->SetPrinterInfo(record);
    }
    // Input port 3 is the door switch: 0 is closed, 1 is open.
    void Door(int level) {
        m_printer->WithState([level](peers::PrinterState& s) { s.inPorts[3] = level; });
    }
    // The status kept by the printer itself, as the operations write it: 1 after a stop, 2 after a
    // resume, 3 after a pause.
    int PrinterStatus() { return State().systemVariables[16]; }
    // Gives an empty string when no log file exists, so a search in it finds nothing rather than
    // failing on the file.
    std::string Log() const {
        std::wstring file;
        GetLogPath(file, true);
        return std::filesystem::exists(file) ? zq::test::ReadFileText(std::filesystem::path(file))
                                             : std::string();
    }
    bool Moved(const std::string& prefix) {
        // Compares only the start of each recorded motion command, and case counts: the stop is
        // looked up as "J 2." and the pause as "j 2".
        for (const std::string& m : State().motion)
            if (m.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST_F(OlderControl, StopOfAnIdlePrinterSendsNothing) {
    m_config->m_nPrinterStatus = 1;
    // Drops the frames that the setup caused, so that the check below sees only those of the stop.
    m_printer->ClearFrames();
    EXPECT_EQ(0, model->Print_Stop());
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(OlderControl, StopParksThePlate) {
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(0, model->Print_Stop());
    EXPECT_EQ(1, PrinterStatus());
    EXPECT_FALSE(State().loadedPrograms.empty());
    EXPECT_EQ(3, State().loadedPrograms.back());
}

// A printing job and a paused one are stopped alike: program 3, the printer idle, the plate
// parked at the plate's smallest X and Y and Z at 0.
class OlderStop : public OlderControl, public ::testing::WithParamInterface<int> {};

TEST_P(OlderStop, EndsTheJobAndParksThePlate) {
    m_config->m_nPrinterStatus = GetParam();
    m_printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[16] = 9;  // the printer's own status, until the stop writes it
        // Both records are emptied so that the program list can be compared exactly: the stop must
        // load program 3 once and nothing else.
        s.motion.clear();
        s.loadedPrograms.clear();
    });
    EXPECT_EQ(0, model->Print_Stop());
    EXPECT_EQ(1, PrinterStatus());
    EXPECT_EQ(std::vector<int>{3}, State().loadedPrograms);
    for (const char* axis : {"J 0.", "J 1.", "J 2."}) EXPECT_TRUE(Moved(axis)) << axis;
}

INSTANTIATE_TEST_SUITE_P(Statuses, OlderStop, ::testing::Values(2, 3), [](const auto& info) {
    return std::string(info.param == 2 ? "Printing" : "Paused");
});

TEST_F(OlderControl, PauseNeedsAPrintingJob) {
    m_config->m_nPrinterStatus = 3;
    // The caller gets the negative code, while the error chain shows the same number without its
    // sign.
    EXPECT_EQ(-802, model->Print_Pause());
    EXPECT_EQ(L"(802)", CErrorCode::instance()->GetErrorChain(1));
}

TEST_F(OlderControl, PauseLowersThePlatform) {
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(0, model->Print_Pause());
    EXPECT_EQ(3, PrinterStatus());
    EXPECT_TRUE(Moved("j 2"));
}

TEST_F(OlderControl, ResumeNeedsAPausedJob) {
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(-803, model->Print_Resume());
}

TEST_F(OlderControl, ResumeWithTheDoorClosedRestartsTheProgram) {
    m_config->m_nPrinterStatus = 3;
    Door(0);
    // Variable 18 at 1 ends the wait for the heat-up; at 0 the resume would go through all its
    // waits.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[18] = 1; });
    EXPECT_EQ(0, model->Print_Resume());
    EXPECT_EQ(2, PrinterStatus());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(OlderControl, AnOpenDoorIsAskedForUntilClosedOrTheJobStops) {
    m_config->m_nPrinterStatus = 3;
    Door(1);
    // "CANCEL" on the door, "NO" on stopping, "CANCEL" again, then "YES": the job stops.
    Answer({2, 2, 2, 1});
    // The answers are used up in order. The first 2 leads to the stop question, the second 2
    // declines it and brings the door question back, the third 2 leads to the stop question again
    // and the 1 accepts it. The resume still returns 0, although it ended in a stop.
    EXPECT_EQ(0, model->Print_Resume());
    const auto messages = Messages();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ(TranslateText(L"Please close the front door"), messages[0].text);
    EXPECT_EQ(1, messages[0].type);
    EXPECT_EQ(TranslateText(L"Are you sure to stop the print job?"), messages[1].text);
    EXPECT_EQ(4, messages[1].type);
    EXPECT_EQ(1, PrinterStatus());  // stopped
}

TEST_F(OlderControl, APrinterWithoutADoorSwitchIsNotAsked) {
    Model(10003);  // a ZQ Petit
    // The port reads open, so it is the printer type alone that keeps the question away.
    Door(1);
    EXPECT_EQ(0, model->CheckDoorClosed());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(OlderControl, NoFilamentStopsTheResume) {
    m_config->m_nPrinterStatus = 3;
    Door(0);
    m_printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[49] = 0x100;  // a sensor is fitted
        s.inPorts[0] = 1;               // and finds no filament
    });
    EXPECT_EQ(-3176, model->Print_Resume());
    EXPECT_TRUE(Errors().empty());  // the resume does not show it; its page thread does
    // The job still counts as paused, so it can be resumed once there is filament.
    EXPECT_EQ(3, m_config->m_nPrinterStatus.load());
}

TEST_F(OlderControl, APrinterWithoutAFilamentSensorResumes) {
    m_config->m_nPrinterStatus = 3;
    Door(0);
    m_printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[49] = 0;
        s.systemVariables[18] = 1;
    });
    EXPECT_EQ(0, model->Print_Resume());
}

TEST_F(OlderControl, AHeatUpThatNeverEndsGoesOnAfterItsWaits) {
    m_config->m_nPrinterStatus = 3;
    Door(0);
    // Never reports the end of the heating. The fast timings set the poll between the waits to 1,
    // which keeps the full run of waits short.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[18] = 0; });
    EXPECT_EQ(0, model->Print_Resume());
    // The two searches fix the limit exactly: wait 120 is logged and wait 121 is not. The resume
    // then returns 0 as if the heating had ended.
    EXPECT_NE(std::string::npos, Log().find("wait ...120"));
    EXPECT_EQ(std::string::npos, Log().find("wait ...121"));
}

class NetworkControl : public zq::test::WordFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        WordFixture::SetUp();
        InstallJob();
        m_config->SetPrinterInfo(zq::test::NetworkPrinterRecord());
    }
    void TearDown() override {
        RemoveJob();
        WordFixture::TearDown();
    }
    // Sets the value before the operation is called, so the wait for the variable finds its answer
    // already there.
    void Exit(int32_t variable, int32_t value) {
        m_words->With([=](peers::WordState& s) { s.variables[variable] = value; });
    }
};

// One row of the table below: the status to start from, the operation as a member pointer, and the
// variable in which the printer leaves the result.
struct WordCase {
    const char* name;
    int status;
    int (CPrintModel::*operation)();
    int32_t variable;
};

class NetworkWord : public NetworkControl, public ::testing::WithParamInterface<WordCase> {};

TEST_P(NetworkWord, WaitsForItsExitVariable) {
    const WordCase& c = GetParam();
    m_config->m_nPrinterStatus = c.status;
    Exit(c.variable, 0);
    EXPECT_EQ(0, (model->*c.operation)());
    // The same operation runs again with a failure code in the variable, which must come back to
    // the caller unchanged.
    Exit(c.variable, -1234);
    EXPECT_EQ(-1234, (model->*c.operation)());
}

// Pause, resume and stop each have a variable of their own, 312, 313 and 314. Stop appears twice
// because it is valid for a printing job and for a paused one.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkWord,
                         ::testing::Values(WordCase{"Pause", 2, &CPrintModel::Print_Pause, 312},
                                           WordCase{"Stop", 2, &CPrintModel::Print_Stop, 314},
                                           WordCase{"StopPaused", 3, &CPrintModel::Print_Stop, 314},
                                           WordCase{"Resume", 3, &CPrintModel::Print_Resume, 313}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
