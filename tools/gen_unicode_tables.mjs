// Writes quarnel/unicode/tables.cpp: the Unicode 10.0 range tables of the unicode module
// (letters, upper-, lower- and title-case letters, the printable set) and the simple case
// mappings, from the npm package @unicode/unicode-10.0.0.
//
//   npm install --no-save --prefix /tmp/unicode-npm @unicode/unicode-10.0.0
//   node tools/gen_unicode_tables.mjs [package folder] [output file]
//
// The package folder defaults to /tmp/unicode-npm/node_modules/@unicode/unicode-10.0.0 and the
// output to quarnel/unicode/tables.cpp beside this script's parent folder.

import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const packageDir = path.resolve(
    process.argv[2] ?? '/tmp/unicode-npm/node_modules/@unicode/unicode-10.0.0');
const outputFile = path.resolve(
    process.argv[3] ?? path.join(here, '..', 'quarnel', 'unicode', 'tables.cpp'));

async function load(relative) {
  const url = pathToFileURL(path.join(packageDir, relative)).href;
  return (await import(url)).default;
}

// The sorted code points of the named general categories, as merged inclusive ranges.
async function categoryRanges(...categories) {
  const points = new Set();
  for (const category of categories) {
    for (const cp of await load(`General_Category/${category}/code-points.mjs`)) points.add(cp);
  }
  const sorted = [...points].sort((a, b) => a - b);
  const ranges = [];
  for (const cp of sorted) {
    const last = ranges[ranges.length - 1];
    if (last && last[1] + 1 === cp) {
      last[1] = cp;
    } else {
      ranges.push([cp, cp]);
    }
  }
  return ranges;
}

// The simple mapping of one direction as runs [lo, hi, delta, stride]: every code point lo,
// lo+stride, ... hi maps to itself plus delta. Stride 2 captures the alternating upper/lower
// pairs of blocks like Latin Extended-A; the code points skipped by such a run have no mapping
// of this direction (runs never overlap).
async function caseRuns(direction) {
  const map = await load(`Simple_Case_Mapping/${direction}/code-points.mjs`);
  const pairs = [...map.entries()].filter(([cp, to]) => cp !== to).sort((a, b) => a[0] - b[0]);
  const runs = [];
  let i = 0;
  while (i < pairs.length) {
    const [lo, to] = pairs[i];
    const delta = to - lo;
    let stride = 1;
    if (i + 1 < pairs.length && pairs[i + 1][1] - pairs[i + 1][0] === delta) {
      const gap = pairs[i + 1][0] - lo;
      if (gap === 1 || gap === 2) stride = gap;
    }
    let hi = lo;
    let j = i + 1;
    while (j < pairs.length && pairs[j][0] === hi + stride && pairs[j][1] - pairs[j][0] === delta) {
      hi = pairs[j][0];
      ++j;
    }
    if (hi === lo) stride = 1;
    runs.push([lo, hi, delta, stride]);
    i = j;
  }
  return runs;
}

const hex = (n) => '0x' + n.toString(16).toUpperCase().padStart(4, '0');

function rangeTable(name, comment, ranges) {
  const lines = [];
  for (let i = 0; i < ranges.length; i += 5) {
    lines.push('    ' + ranges.slice(i, i + 5).map(([lo, hi]) => `{${hex(lo)}, ${hex(hi)}}`).join(', ') + ',');
  }
  return `// ${comment}: ${ranges.length} ranges.
constexpr Range ${name}Data[] = {
${lines.join('\n')}
};
constexpr RangeTable ${name}{${name}Data, std::size(${name}Data)};
`;
}

function caseTable(name, comment, runs) {
  const lines = [];
  for (let i = 0; i < runs.length; i += 3) {
    lines.push('    ' + runs.slice(i, i + 3)
        .map(([lo, hi, delta, stride]) => `{${hex(lo)}, ${hex(hi)}, ${delta}, ${stride}}`)
        .join(', ') + ',');
  }
  return `// ${comment}: ${runs.length} runs {lo, hi, delta, stride}.
constexpr CaseRange ${name}Data[] = {
${lines.join('\n')}
};
constexpr CaseTable ${name}{${name}Data, std::size(${name}Data)};
`;
}

// Flags of the first 256 code points, for the inline lookups of unicode.hpp (bits as there:
// 1 letter, 2 upper, 4 lower, 8 title, 16 printable; the space counts as printable).
function latin1Table(tables) {
  const bits = new Array(256).fill(0);
  tables.forEach((ranges, bit) => {
    for (const [lo, hi] of ranges) {
      for (let cp = lo; cp <= Math.min(hi, 255); ++cp) bits[cp] |= 1 << bit;
    }
  });
  bits[0x20] |= 16;
  const lines = [];
  for (let i = 0; i < 256; i += 16) {
    lines.push('    ' + bits.slice(i, i + 16).map((b) => String(b).padStart(2)).join(', ') + ',');
  }
  return `// Flags of U+0000 to U+00FF: 1 letter, 2 upper, 4 lower, 8 title, 16 printable.
const std::uint8_t latin1Flags[256] = {
${lines.join('\n')}
};
`;
}

const version = (await import(pathToFileURL(path.join(packageDir, 'package.json')).href,
                              { with: { type: 'json' } }).catch(() => null))?.default?.version;

const letters = await categoryRanges('Letter');
const uppers = await categoryRanges('Uppercase_Letter');
const lowers = await categoryRanges('Lowercase_Letter');
const titles = await categoryRanges('Titlecase_Letter');
const printables = await categoryRanges('Letter', 'Mark', 'Number', 'Punctuation', 'Symbol');

const parts = [
  latin1Table([letters, uppers, lowers, titles, printables]),
  rangeTable('letterTable', 'General category L', letters),
  rangeTable('upperTable', 'General category Lu', uppers),
  rangeTable('lowerTable', 'General category Ll', lowers),
  rangeTable('titleTable', 'General category Lt', titles),
  rangeTable('printTable', 'General categories L, M, N, P and S (the space is added in code)',
             printables),
  caseTable('toUpperTable', 'Simple upper-case mappings', await caseRuns('Uppercase')),
  caseTable('toLowerTable', 'Simple lower-case mappings', await caseRuns('Lowercase')),
];

const text = `// Code generated by tools/gen_unicode_tables.mjs; DO NOT EDIT.
// Unicode 10.0 data for the unicode module, from the npm package @unicode/unicode-10.0.0${
    version ? ' ' + version : ''}:
// sorted, non-overlapping range tables.

#include "quarnel/unicode/tables.hpp"

#include <cstdint>
#include <iterator>

namespace quarnel::unicode::detail {

// clang-format off
${parts.join('\n')}// clang-format on

}  // namespace quarnel::unicode::detail
`;

writeFileSync(outputFile, text);
console.log(`wrote ${outputFile}`);
