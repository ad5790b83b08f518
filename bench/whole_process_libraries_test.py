#!/usr/bin/env python3
"""The benchmarks measured as whole processes next to other programs load only the C++ and C
runtimes, Google Benchmark, cJSON (the configuration) and the sanitizer runtimes: a road
object that starts calling the printer, network, cloud or view code brings well over a
hundred shared libraries back, and their loading alone costs more than slicing a small part.
To see which object pulls a library in, link the program again with -Wl,-Map=FILE and read
the map's "As-needed library included" list. Usage: whole_process_libraries_test.py PROGRAM..."""

import re
import subprocess
import sys

ALLOWED = re.compile(r"^(libstdc\+\+|libm|libgcc_s|libc|ld-linux-x86-64|libbenchmark|libcjson|"
                     r"libasan|libubsan|libtsan)\.so")


def needed(program):
    listing = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", listing)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    failed = False
    for program in sys.argv[1:]:
        libraries = needed(program)
        if not libraries:
            print(program, "names no shared library: not a dynamically linked program?")
            failed = True
        for library in libraries:
            if not ALLOWED.match(library):
                print(program, "loads", library)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
