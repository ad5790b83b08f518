/*
 * Points ZQSTUDIO_DATA_ROOT at a new folder for the object's lifetime, then restores the variable
 * and deletes the folder.
 */
#include "support/temp_data_root.h"

#include <cstdlib>
#include <stdexcept>

namespace zq::test {

TempDataRoot::TempDataRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zqtest-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    if (const char* old = std::getenv("ZQSTUDIO_DATA_ROOT")) {
        // Copied because setenv may invalidate the pointer from getenv. The flag tells an empty
        // old value from an unset one.
        m_previous = old;
        m_hadPrevious = true;
    }
    setenv("ZQSTUDIO_DATA_ROOT", m_path.c_str(), 1);
}

TempDataRoot::~TempDataRoot() {
    if (m_hadPrevious)
        setenv("ZQSTUDIO_DATA_ROOT", m_previous.c_str(), 1);
    else
        unsetenv("ZQSTUDIO_DATA_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(ZQ_TEST_DATA_DIR) / name;
}

}  // namespace zq::test
