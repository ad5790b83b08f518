#!/usr/bin/env python3
"""The program's dynamic symbol table offers the libraries it loads no copy of the standard
library's shared-pointer count-block calls. JavaScriptCore calls its own copy of them through
its procedure table; an exported copy of the program's would take those calls over, and the
sanitizer build's copy stops the program on JavaScriptCore's count blocks, which carry no type
information. Usage: program_exports_test.py PROGRAM"""

import subprocess
import sys

# std::_Sp_counted_base<_S_atomic> and every member of it, mangled.
HIDDEN = "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE"
# Code symbols only: the type information objects may stay shared.
CODE_TYPES = {"T", "W", "t", "w", "i"}


def exported(program):
    listing = subprocess.run(["nm", "-D", "--defined-only", program], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 3:
            yield fields[1], fields[2]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    offered = [name for kind, name in exported(sys.argv[1]) if kind in CODE_TYPES and name.startswith(HIDDEN)]
    for name in offered:
        print("offered to the loaded libraries:", name)
    return 1 if offered else 0


if __name__ == "__main__":
    sys.exit(main())
