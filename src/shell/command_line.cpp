/*
 * Sorts the arguments into deep links and files; argv[0], empty arguments and options land in
 * neither list.
 */
#include "shell/command_line.h"

CommandLineItems SplitCommandLine(int argc, char** argv) {
    CommandLineItems items;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("zqstudio://", 0) == 0)
            items.urls.push_back(arg);
        else if (!arg.empty() && arg[0] != '-')
            items.files.push_back(arg);
    }
    return items;
}
