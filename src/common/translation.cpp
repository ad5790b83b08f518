#include "common/translation.h"

CTranslation* CTranslation::shareInstance() {
    static CTranslation* shared = new CTranslation();
    return shared;
}

CTranslation::Table CTranslation::get_print_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return print_Json;
}

CTranslation::Table CTranslation::get_graphic_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return graphic_Json;
}

CTranslation::Table CTranslation::get_errorcode_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return errorcode_Json;
}

CTranslation::Table CTranslation::get_errormsg_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return errormsg_Json;
}
