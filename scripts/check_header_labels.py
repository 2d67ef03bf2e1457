#!/usr/bin/env python3
"""The big engine classes are declared in one header and defined over many
topic files; each group of declarations stands under a label naming the
files that define it ("// ---- topic: MDocObj_Anim.cpp, MDocObj_AnimRecord.cpp"),
also in the topic headers a class includes inside its body.
Checks that every member declared under a label is defined in a file the
label names, so a reader who follows a label finds the code."""
import glob
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'engine')
HEADERS = [('mesh/MMeshObj.h', 'MMeshObj'), ('scene/MDocObj.h', 'MDocObj')]
LABEL = re.compile(r'\s*// (----|====) (.*)')
CONTINUATION = re.compile(r'\s*//\s+\S.*-{3,}\s*$')
DECLARATION = re.compile(
    r'\s*(?:static\s+|virtual\s+|\[\[nodiscard\]\]\s+)*[\w:<>,*&\s]+?[\s*&](~?\w+)\s*\(')
KEYWORDS = {'if', 'for', 'while', 'return', 'operator'}


def sources_named(label, cache):
    files = []
    for name in re.findall(r'([A-Za-z_/]*[A-Za-z_]+\*?\.cpp)', label):
        for path in glob.glob(os.path.join(ROOT, '**', os.path.basename(name)), recursive=True):
            if path not in cache:
                with open(path, encoding='utf-8') as f:
                    cache[path] = f.read()
            files.append(path)
    return files


def check(header, cls):
    with open(os.path.join(ROOT, header), encoding='utf-8') as f:
        lines = f.read().split('\n')
    cache, files, wrong, total = {}, None, [], 0
    i = 0
    while i < len(lines):
        line = lines[i]
        label = LABEL.match(line)
        if label:
            text = label.group(2)
            while i + 1 < len(lines) and CONTINUATION.match(lines[i + 1]) and not LABEL.match(lines[i + 1]):
                i += 1
                text += ' ' + lines[i]
            files = sources_named(text, cache) or None
            i += 1
            continue
        found = DECLARATION.match(line)
        if files and found and not line.strip().startswith('//') and found.group(1) not in KEYWORDS:
            statement, j = line, i
            while ';' not in statement and '{' not in statement and j + 1 < len(lines):
                j += 1
                statement += lines[j]
            inline = '{' in statement and (';' not in statement or statement.index('{') < statement.index(';'))
            if not inline:
                total += 1
                definition = re.compile(r'\b' + cls + r'::' + re.escape(found.group(1)) + r'\s*\(')
                if not any(definition.search(cache[p]) for p in files):
                    wrong.append(f'{header}:{i + 1}: {found.group(1)} is defined in none of '
                                 + ', '.join(os.path.basename(p) for p in files))
        i += 1
    return total, wrong


def with_topic_headers(headers):
    """A class may keep groups of its declarations in topic headers it
    includes inside its body (MMeshObj.h: engine/mesh/MMeshObjOps_*.h);
    those are checked as parts of the class."""
    out = []
    for header, cls in headers:
        out.append((header, cls))
        with open(os.path.join(ROOT, header), encoding='utf-8') as f:
            for name in re.findall(r'^#include "engine/(\w+/' + cls + r'Ops_\w+\.h)"', f.read(), re.M):
                out.append((name, cls))
    return out


def main():
    failed = False
    for header, cls in with_topic_headers(HEADERS):
        total, wrong = check(header, cls)
        for w in wrong:
            print(w)
        failed |= bool(wrong)
        print(f'{header}: {total} declarations, {len(wrong)} under a label that names the wrong file')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
