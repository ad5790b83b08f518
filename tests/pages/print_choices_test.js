// The print page's choices against the print parameter record: the fill styles 1 to 8 with
// their names, the qualities 0 to 3, and as the choice shown before the program's record
// arrives (or when it cannot be read) the record's own defaults, fill 4 and quality 0, so
// that a setting saved meanwhile does not store another fill.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const pages = path.resolve(process.argv[2]);
const html = fs.readFileSync(path.join(pages, 'index.html'), 'utf8');

// The options of a select: value, key, and whether it is marked as chosen.
function options(id) {
  const select = new RegExp('<select id="' + id + '"[^>]*>([\\s\\S]*?)</select>').exec(html);
  assert.ok(select, 'no select ' + id);
  return [...select[1].matchAll(/<option([^>]*)>/g)].map((m) => ({
    value: /value="([^"]*)"/.exec(m[1])[1],
    key: (/data-t="([^"]*)"/.exec(m[1]) || [])[1],
    selected: /\sselected(\s|=|$)/.test(m[1])
  }));
}
// A select shows its marked option, else its first.
function shown(list) { return (list.find((o) => o.selected) || list[0]).value; }

const fill = options('fill');
assert.deepStrictEqual(fill.map((o) => o.value), ['1', '2', '3', '4', '5', '6', '7', '8']);
assert.deepStrictEqual(fill.map((o) => o.key),
                       ['Shell', 'Surface', 'Fill_12', 'Solid', 'Loose', 'Hollow', 'Big Hole', 'Fill_1']);
assert.strictEqual(shown(fill), '4', 'the fill shown first is the record default');
assert.strictEqual(fill.filter((o) => o.selected).length <= 1, true);
const quality = options('quality');
assert.deepStrictEqual(quality.map((o) => o.value), ['0', '1', '2', '3']);
assert.strictEqual(shown(quality), '0', 'the quality shown first is the record default');

// A reply without a fill style shows the default too.
const slice = fs.readFileSync(path.join(pages, 'main', 'slice.js'), 'utf8');
assert.ok(/\$\('fill'\)\.value = result\.nFillStyle \|\| '4'/.test(slice), 'slice.js: the fill falls back to 4');
console.log('print choice checks passed');
