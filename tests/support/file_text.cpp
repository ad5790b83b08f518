/*
 * Reads in binary mode, so line ends and zero bytes come back exactly as stored.
 */
#include "support/file_text.h"

#include <fstream>
#include <iterator>

namespace zq::test {

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zq::test
