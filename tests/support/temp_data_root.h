#pragma once
// A fresh temporary folder set as ZQSTUDIO_DATA_ROOT for one test, removed afterwards.

#include <filesystem>
#include <string>

namespace zq::test {

class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// tests/fixtures/<name>
std::filesystem::path FixturePath(const std::string& name);

}  // namespace zq::test
