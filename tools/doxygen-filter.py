#!/usr/bin/env python3
"""Doxygen's input filter for the public headers (doc/Doxyfile.in).

The headers document their declarations with plain // comments. This prints a header as Doxygen
should read it, line for line (line numbers stay):
- a comment line becomes a /// line, its backslashes escaped (the texts show escapes like \\n);
  the file's leading comment, before any code, becomes the file's description (@file);
- a comment after code on its line (`int x;  // text`) describes that member (///<);
- a comment over several declarations with no blank line between them (overloads, the fields
  of a table) describes each of them: the run becomes a member group (DISTRIBUTE_GROUP_DOC).

    tools/doxygen-filter.py HEADER
"""
import re
import sys

COMMENT = re.compile(r'^(\s*)//(?!/)(.*)$')
TRAILING = re.compile(r'^(.*?[;,{])(\s*)//(?!/)(.*)$')


def depth_change(line):
    code = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '""', line.split('//', 1)[0])
    return code.count('{') - code.count('}')


def main(path):
    lines = open(path, encoding='utf-8').read().split('\n')
    if path.endswith('.md'):
        # Markdown pages: Doxygen reads a backslash in a table's code span as a command, and
        # shows **`name`** with its asterisks.
        lines = [re.sub(r'\*\*(`[^`]+`)\*\*', r'<b>\1</b>', l) for l in lines]
        sys.stdout.write('\n'.join(re.sub(r'\\', r'\\\\', l) if l.startswith('|') else l
                                   for l in lines))
        return
    out = list(lines)
    seen_code = False
    i = 0
    depth = 0
    while i < len(lines):
        m = COMMENT.match(lines[i])
        if m:
            start = i
            in_code = False
            while i < len(lines) and COMMENT.match(lines[i]):
                m = COMMENT.match(lines[i])
                text = m.group(2)
                if text.strip().startswith('clang-format'):
                    text = ''  # the formatter's switches are no documentation
                # An example indented in the comment, after an empty comment line, reads as a
                # code block, as written.
                prev = COMMENT.match(lines[i - 1]) if i > start else None
                in_code = text.startswith('   ') and (in_code or (prev and not prev.group(2).strip()))
                text = '  ' + text if in_code else text.replace('\\', '\\\\')
                out[i] = m.group(1) + '///' + text
                i += 1
            if not seen_code:
                out[i - 1] += ' @file'
                seen_code = True
                continue
            # The run of code the comment stands over: up to a blank line or a comment at the
            # same depth, or the end of the enclosing block.
            # The group closes on the run's last declaration without a comment of its own.
            j, d, ends, close, closing_ends = i, depth, 0, None, 0
            while j < len(lines) and lines[j].strip() and not (d == depth and COMMENT.match(lines[j])):
                d += depth_change(lines[j])
                if d < depth:
                    break
                if d == depth and re.search(r'[;}]\s*(//.*)?$', lines[j]):
                    ends += 1
                    # int year = 0, month = 1;  declares several.
                    if re.match(r'^\s*[\w:]+\s+\w+(\s*=\s*[^,;()]+)?\s*,\s*\w+', lines[j]):
                        ends += 1
                    if '//' not in lines[j]:
                        close, closing_ends = j, ends
                j += 1
            if close is not None and closing_ends > 1:
                out[start] = re.sub(r'^(\s*)///', r'\1///@{', out[start], count=1)
                out[close] += '  ///@}'
            continue
        line = lines[i]
        if line.strip() and not line.lstrip().startswith('#'):
            seen_code = True
        t = TRAILING.match(line)
        if t and line.strip():
            out[i] = out[i].replace(t.group(2) + '//' + t.group(3),
                                    t.group(2) + '///< ' + t.group(3).lstrip().replace('\\', '\\\\'), 1)
        depth += depth_change(line)
        i += 1
    sys.stdout.write('\n'.join(out))


main(sys.argv[1])
