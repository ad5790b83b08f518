#pragma once
// What the program is given on its command line, as the desktop passes it: model files to
// open and "zqstudio://" deep links, each list in the order given. Options ("-...") are the
// toolkit's and left out.

#include <string>
#include <vector>

struct CommandLineItems {
    std::vector<std::string> files;
    std::vector<std::string> urls;
};
CommandLineItems SplitCommandLine(int argc, char** argv);
