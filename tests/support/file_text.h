#pragma once
// Reading a file back in tests, on its own (not through the code under test).

#include <filesystem>
#include <string>

namespace zq::test {

// Every byte of the file; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& path);

}  // namespace zq::test
