#pragma once
// Main page title of the window tests that slice:
//   "print:<tag>"  reports "print <tag> layer <text> quality <n> fill <n> support-angle <n>
//                  tasks <n> task-layer <mm> time <s> material <g> pauses <n,n|->": the print
//                  and layer records stored for the printer in use and what the last slicing
//                  left, with the layer numbers (from 1) its tasks pause at

#include <string>

namespace window_test {

// true when the title was this probe.
bool HandlePrintProbeTitle(const std::string& title);

}  // namespace window_test
