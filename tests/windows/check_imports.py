"""Reads the import tables of the Windows programs with MinGW-w64's objdump and fails on a DLL or
a function the oldest Windows they start on lacks, from the list res/windows/newer-than-windows-7.txt.

    python3 check_imports.py LIST PROGRAM.exe...
"""

import subprocess
import sys


def imports(program):
    """The (DLL, function) pairs the program imports."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                          capture_output=True, text=True).stdout
    found, dll = [], None
    for line in dump.splitlines():
        if "DLL Name:" in line:
            dll = line.split("DLL Name:")[1].strip()
            found.append((dll, None))
            continue
        fields = line.split("\t")
        # An imported function: a tab, its address, a tab, then its hint and name.
        if dll and len(fields) >= 3 and fields[1].strip() and \
                all(c in "0123456789abcdef" for c in fields[1].strip()):
            found.append((dll, fields[2].split()[-1]))
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as listed:
        refused = {line.strip().lower() for line in listed
                   if line.strip() and not line.startswith("#")}
    failures = 0
    for program in sys.argv[2:]:
        pairs = imports(program)
        functions = [f for _, f in pairs if f]
        bad = sorted({f"{dll} {name or ''}".strip() for dll, name in pairs
                      if dll.lower() in refused or (name and name.lower() in refused)})
        print(f"{program}: {len({d for d, _ in pairs})} DLLs, {len(functions)} functions; "
              f"{'none newer than Windows 7' if not bad else 'newer than Windows 7: ' + ', '.join(bad)}")
        if not functions:
            print(f"{program}: no import read; objdump's output changed?")
            failures += 1
        failures += len(bad)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
