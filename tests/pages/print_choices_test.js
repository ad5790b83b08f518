// The print page's choices come from the program (async_print_get_choices) and nowhere else:
// the markup's selects of the print and layer settings are empty and no limit of them is written
// in the page, and the page has its own words for every fill style and quality name the
// program's tables give, so that no name shows as the program spells it, and the fill words
// follow how full the slicer fills the inside with each style.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const pages = path.resolve(process.argv[2]);
const sources = path.resolve(process.argv[3]);
const html = fs.readFileSync(path.join(pages, 'index.html'), 'utf8');
const slice = fs.readFileSync(path.join(pages, 'main', 'slice.js'), 'utf8');

for (const id of ['quality', 'fill', 'nSurfAngle', 'nSurfLayer', 'nSupportLayer', 'nSupportAngle', 'nSupportInterval',
                  'nSupportArea']) {
  const select = new RegExp('<select id="' + id + '"([^>]*)>([\\s\\S]*?)</select>').exec(html);
  assert.ok(select, 'no select ' + id);
  assert.strictEqual(select[2].trim(), '', id + ': the markup lists choices');
  assert.ok(!/data-values/.test(select[1]), id + ': the markup lists values');
}
const offset = /<input id="nozzle-offset"[^>]*>/.exec(html);
assert.ok(offset && !/-?\d+ to -?\d+/.test(offset[0]), 'the markup writes the offset limits');
assert.ok(!/check\.number\(\$\('nozzle-offset'\)\.value, -?\d/.test(slice), 'slice.js writes the offset limits');

// The names in the program's tables and the page's words for them.
const records = fs.readFileSync(path.join(sources, 'params', 'slice_param_records.cpp'), 'utf8');
function names(pattern, what) {
  const table = pattern.exec(records);
  assert.ok(table, 'no ' + what + ' table in slice_param_records.cpp');
  return [...table[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
}
const fills = names(/kFillStyles\[\d*\] = \{([\s\S]*?)\};/, 'fill style');
const qualities = names(/kQualities\[\] = \{([\s\S]*?)\};/, 'quality');
assert.strictEqual(fills.length, 8);
assert.deepStrictEqual(qualities, ['NORMAL', 'FINE', 'FAST', 'TURBO']);
const table = /var CHOICE_KEYS = \{([^}]*)\}/.exec(slice);
assert.ok(table, 'slice.js: no CHOICE_KEYS');
const words = {};
for (const m of table[1].matchAll(/(?:'([^']*)'|(\w+)):\s*'([^']*)'/g)) words[m[1] || m[2]] = m[3];
for (const name of fills.concat(qualities)) {
  assert.ok(words[name], 'slice.js has no words for "' + name + '"');
  assert.ok(!/_/.test(words[name]) && !/^[A-Z]+$/.test(words[name]), 'slice.js shows "' + name + '" as ' + words[name]);
}

// The fill words say what the slicer prints: the shell mode (hatch mode 1) and the outline mode
// (2) leave the inside empty; the others hatch it with every interval-th line, so the words
// must grow denser as the interval shrinks, up to the solid inside of interval 1.
const EMPTY = {1: 'Shell', 2: 'Outer wall only'};
const DENSER = ['Very sparse', 'Sparse', 'Medium', 'Strong', 'Dense', 'Solid'];
const styles = [.../kFillStyles\[\d*\] = \{([\s\S]*?)\};/.exec(records)[1]
  .matchAll(/\{\s*"([^"]*)",\s*(\d+),\s*(\d+)\s*\}/g)].map((m) => ({name: m[1], mode: +m[2], interval: +m[3]}));
assert.strictEqual(styles.length, 8, 'the fill style table is not read');
for (const style of styles.filter((s) => s.mode !== 0))
  assert.strictEqual(words[style.name], EMPTY[style.mode], 'the fill style "' + style.name + '" prints no inside');
const hatched = styles.filter((s) => s.mode === 0).sort((a, b) => b.interval - a.interval);
assert.strictEqual(hatched[hatched.length - 1].interval, 1, 'no fill style fills the whole inside');
let rank = -1;
for (const style of hatched) {
  const next = DENSER.indexOf(words[style.name]);
  assert.ok(next > rank, 'the fill style "' + style.name + '" (every ' + style.interval + '. line) is shown as "' +
            words[style.name] + '", not denser than the sparser ones');
  rank = next;
}
assert.strictEqual(words[hatched[hatched.length - 1].name], 'Solid', 'the full inside is not shown as solid');
console.log('print choice checks passed');
