#pragma once
// Text tables of the current language, loaded from the package's "translation" folder.

#include <map>
#include <mutex>
#include <string>

class CTranslation {
public:
    using Table = std::map<std::string, std::string>;

    static CTranslation* shareInstance();

    // Copies taken under the lock, so readers never see a table being replaced.
    Table get_print_Json();
    Table get_graphic_Json();
    Table get_errorcode_Json();
    Table get_errormsg_Json();

protected:
    std::mutex m_lock;
    Table graphic_Json;
    Table print_Json;
    Table image_Json;
    Table errorcode_Json;
    Table errormsg_Json;
};
