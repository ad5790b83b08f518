#include "model/readers/i_reader.h"

#include <cstdlib>
#include <cstring>

#include "common/text_conversions.h"

char* ReaderPathToUtf8(const std::wstring& path) {
    const std::string utf8 = WStringToString(path);
    char* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
    return copy;
}
