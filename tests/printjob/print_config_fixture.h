/*
 * Puts the CPrintConfig singleton into a known state before a test and undoes it afterwards. A
 * larger fixture can call Install and Remove itself, while PrintConfigFixture ties them to gtest's
 * SetUp and TearDown. Page functions reach a sink that appends name and arguments to one list,
 * which a mutex guards because job threads may call it.
 */
#pragma once
// A clean printer configuration around every test: a fresh data root, an empty
// configuration tree, the start state of the singleton and recorded page functions.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/process_semaphores.h"
#include "printjob/print_config.h"
#include "support/temp_data_root.h"

namespace zq::test {

using PageCall = std::pair<std::string, std::vector<std::string>>;

class PrintConfigEnvironment {
public:
    void Install() {
        InitSystemTempPath();
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        ForgetReportedStates();
        CreateProcessSemaphores();
        m_config = CPrintConfig::instance();
        m_config->ResetState();
        m_config->SetPageFunctionSink([this](const std::string& name, const std::vector<std::string>& args) {
            std::lock_guard lock(m_callsMutex);
            m_calls.emplace_back(name, args);
        });
    }
    void Remove() {
        m_config->ResetState();
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        SystemTempPath.clear();
    }
    std::vector<PageCall> Calls() {
        // Hands out a copy made under the lock, so a test can walk it while another thread still
        // records.
        std::lock_guard lock(m_callsMutex);
        return m_calls;
    }

    CPrintConfig* m_config = nullptr;
    std::mutex m_callsMutex;
    std::vector<PageCall> m_calls;
};

class PrintConfigFixture : public ::testing::Test, public PrintConfigEnvironment {
protected:
    void SetUp() override { Install(); }
    void TearDown() override { Remove(); }
    // A member, so it is built before SetUp and destroyed after TearDown.
    TempDataRoot m_root;
};

}  // namespace zq::test
