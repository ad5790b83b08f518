// Package step: writes the calibration model into the package's resource folder.
#include <cstdio>

#include "printjob/calibration_model.h"
#include "printjob/print_config_values.h"

int main(int argc, char** argv) {
    InstallPrintConfigValues();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_calibration_model <output.ZQ3>\n");
        return 2;
    }
    if (!WriteCalibrationModel(argv[1])) {
        std::fprintf(stderr, "make_calibration_model: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
