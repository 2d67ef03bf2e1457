#!/usr/bin/env python3
"""Every GL call of a program reaches OSMesa through the program's own gl*
functions (src/platform/gl/GlEntryPoints.cpp, listed in GlFunctions.inc).
A gl* function missing from that list still links, against the system's
libOpenGL that Qt brings, and then draws nothing. Fails when an executable
imports a gl* symbol, when GLU, which it loads, calls a gl* function the
executable does not define, or when it links OSMesa or libcurl, which are
loaded only when drawing or a transfer needs them (src/platform/gl/GlLibrary.h,
src/imaging/http/CurlLibrary.h): a start of the program pays for neither.

Usage: check_gl_imports.py EXECUTABLE..."""
import re
import subprocess
import sys

GL_NAME = re.compile(r'^gl[A-Z]\w*$')


def dynamic_symbols(path, which):
    out = subprocess.run(['nm', '-D', which, path], capture_output=True, text=True, check=True).stdout
    return {line.split()[-1].split('@')[0] for line in out.splitlines() if line.split()}


def needed(path):
    out = subprocess.run(['readelf', '-d', path], capture_output=True, text=True, check=True).stdout
    return re.findall(r'\(NEEDED\)\s+Shared library: \[([^\]]+)\]', out)


def loaded_glu(path):
    out = subprocess.run(['ldd', path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0].startswith('libGLU.so') and len(parts) >= 3:
            return parts[2]
    return None


def main(paths):
    faults = []
    for path in paths:
        imported = sorted(s for s in dynamic_symbols(path, '--undefined-only') if GL_NAME.match(s))
        for name in imported:
            faults.append(f'{path}: imports {name}; add it to src/platform/gl/GlFunctions.inc')
        for library in needed(path):
            if library.startswith(('libOSMesa', 'libcurl')):
                faults.append(f'{path}: links {library}; it is loaded when first needed')
        glu = loaded_glu(path)
        if glu:
            defined = dynamic_symbols(path, '--defined-only')
            for name in sorted(s for s in dynamic_symbols(glu, '--undefined-only') if GL_NAME.match(s)):
                if name not in defined:
                    faults.append(f'{path}: GLU calls {name}, which it does not define; add it to GlFunctions.inc')
    for fault in faults:
        print(fault)
    print(f'{len(paths)} executables, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
