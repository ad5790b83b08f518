// The support editor's list (resources/pages/main/supports.js): which rows of the program's
// support list it shows. The area filter leaves the surfaces below it in the program's list,
// switched off and mostly of 0.00 mm²; the editor counts them instead of listing them.
'use strict';
const assert = require('assert');
const path = require('path');
const pages = path.resolve(process.argv[2]);

global.window = {zq: {call() { return 'cb'; }, cancel() {}, show() {}}};
global.document = {querySelectorAll: () => []};
require(path.join(pages, 'common', 'zq_common.js'));
const zq = window.zq;
global.zq = zq;
const noop = () => {};
zq.page = {area: noop, $: noop, on: noop, act: noop, fail: noop, note: noop, checked: noop, ignore: noop};
require(path.join(pages, 'main', 'supports.js'));
assert.strictEqual(typeof zq.supportRows, 'function', 'supports.js offers no row choice');

const row = (number, size, enabled) => ({number, size, height: 1, enabled, shown: true});
const cases = [
  {what: 'filtered surfaces are counted, not listed', surfaces: true, area: 3,
   rows: [row(1, 90, true), row(2, 0, false), row(3, 0.004, false), row(4, 50, true), row(5, 2.5, false)],
   listed: [1, 4], dropped: 3},
  {what: 'a surface switched off by hand stays listed', surfaces: true, area: 3,
   rows: [row(1, 90, false), row(2, 3, false)], listed: [1, 2], dropped: 0},
  {what: 'a small surface kept on stays listed', surfaces: true, area: 3,
   rows: [row(1, 0.5, true)], listed: [1], dropped: 0},
  {what: 'no filter: every surface listed', surfaces: true, area: 0,
   rows: [row(1, 0, false), row(2, 4, true)], listed: [1, 2], dropped: 0},
  {what: 'the edge list holds lengths: every edge listed', surfaces: false, area: 3,
   rows: [row(1, 0.5, false), row(2, 12, true)], listed: [1, 2], dropped: 0}
];
for (const c of cases) {
  const shown = zq.supportRows(c.rows, c.surfaces, c.area);
  assert.deepStrictEqual(shown.listed.map((r) => r.number), c.listed, c.what);
  assert.strictEqual(shown.dropped, c.dropped, c.what);
}

// 91 rows as the program answered for a model of many small down-facing bits: 60 of them
// filtered out at 3 mm² leave 31 in the list.
const many = [];
for (let i = 1; i <= 91; ++i) many.push(i <= 31 ? row(i, 3 + i, true) : row(i, (i % 3) * 0.001, false));
const shown = zq.supportRows(many, true, 3);
assert.strictEqual(shown.listed.length, 31);
assert.strictEqual(shown.dropped, 60);
assert.ok(shown.listed.every((r) => r.enabled && r.size >= 3));
console.log('support list checks passed');
