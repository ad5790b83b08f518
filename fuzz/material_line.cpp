// Any bytes as the user's material file "user.fmd" (one material per line, its JSON record in
// hexadecimal): the program's loader, then each line read on its own and written back. The
// file can be edited by hand or cut short: nothing may crash or overrun a name field.

#include <cstdint>
#include <sstream>
#include <string>

#include "common/data_folders.h"
#include "common/hex_codecs.h"
#include "common/text_conversions.h"
#include "file_fuzz_support.h"
#include "printjob/print_config.h"
#include "toolpath/print_material.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string path = WStringToString(GetDBFolderPath() + L"/user.fmd");
    if (!WriteFuzzFile(path, data, size)) return 0;
    int count = 0;
    CPrintConfig::instance()->LoadFilaMaterialDefs(count);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() % 2 == 1) line.pop_back();
        CPrintMaterial material;
        if (!material.ReadJson(HexStringToBin(line))) continue;
        std::string json;
        material.WriteJson(json);
    }
    ForgetFuzzErrors();
    return 0;
}
