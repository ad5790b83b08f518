#pragma once
// The user's home folder and the data root under which the program keeps its folder tree.
// The data root stands in for the app-group container of the original platform.

#include <string>

namespace platform {

// $HOME, else the password database's home folder, else "/".
std::string HomeDirectory();

// $ZQSTUDIO_DATA_ROOT when set and not empty, else $XDG_DATA_HOME when it is an absolute
// path, else <home>/.local/share. Read afresh at every call, so tests can point it elsewhere.
std::string DataRootDirectory();

// The user's documents folder: XDG_DOCUMENTS_DIR of the user-dirs file when that folder
// exists, else <home>/Documents when it exists, else the home folder. Read afresh each call.
std::string DocumentsDirectory();

}  // namespace platform
