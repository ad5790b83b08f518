#include "support/translation_tables.h"

#include <string>

#include "common/translation.h"
#include "platform/bundle.h"

namespace zq::test {

void EmptyTranslationTables() {
    const std::string previous = platform::ResourceFolder();
    // No such folder: every table file is missing, so every table is empty.
    platform::SetResourceFolder("/nonexistent/zqstudio-test-no-resources");
    CTranslation::shareInstance()->InitialLanguage();
    platform::SetResourceFolder(previous);
}

}  // namespace zq::test
