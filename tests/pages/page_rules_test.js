// The page set's own rules, read from its sources:
// - page methods and call functions are named only in the client module (common/zq_client.js);
//   nothing else writes a method name or sends a request itself;
// - no markup is built from strings: no innerHTML, outerHTML or insertAdjacentHTML with a
//   value, no document.write (zq.el builds, textContent shows texts);
// - each main-page area declares itself once with page.area, offers what it shares through
//   its build's result, and writes only the shared values it owns.
// The rules are first run on planted faults, each of which they must find.
'use strict';
const fs = require('fs');
const path = require('path');

const CLIENT = 'common/zq_client.js';
// The layers under the client: the bridge and the shared script define the primitives.
const PRIMITIVES = new Set(['bridge.js', 'common/zq_common.js', CLIENT]);

function rulesOf(file, source) {
  const problems = [];
  const lines = source.split('\n');
  function each(re, say) {
    lines.forEach((text, i) => {
      const code = text.replace(/^\s*\/\/.*$/, '');
      for (const m of code.matchAll(re)) problems.push(`${file}:${i + 1}: ${say(m)}`);
    });
  }
  if (!PRIMITIVES.has(file)) {
    each(/['"`]((?:async|cancel_async)_\w+|show_image_view|image_setbackenable)['"`]/g,
         m => `the method name ${m[1]} is written outside ${CLIENT}`);
    each(/\bzq\.(request|subscribe|call|callFunction|cancel)\s*\(/g,
         m => `zq.${m[1]} is called outside ${CLIENT}; use zq.api or zq.fn`);
    each(/\bID\s*:\s*['"]?\d/g, () => `a call-function id is written outside ${CLIENT}; use zq.fn`);
  }
  each(/\.(innerHTML|outerHTML)\s*(\+?=)\s*(?!\s*''\s*;)(?!\s*""\s*;)/g,
       m => `${m[1]} ${m[2]} builds markup from a string; use zq.el`);
  each(/\binsertAdjacentHTML\s*\(|\bdocument\.write(ln)?\s*\(/g, () => 'markup written from a string; use zq.el');
  if (file.startsWith('main/') && file.endsWith('.js') && file !== 'main/core.js') {
    const declared = [...source.matchAll(/\bpage\.area\(\s*'([\w-]+)'/g)];
    if (declared.length !== 1) problems.push(`${file}: declares ${declared.length} areas with page.area, not one`);
    each(/\bpage\.state\b/g, () => 'page.state is gone: read shared values with area.get');
    each(/\b(?:zq\.)?page\.(\w+)\s*=(?!=)/g, m => `page.${m[1]} is assigned: an area offers what it shares from its build`);
    const owned = new Set([...source.matchAll(/\barea\.owns\(\s*'(\w+)'/g)].map(m => m[1]));
    each(/\barea\.set\(\s*'(\w+)'/g, m => owned.has(m[1]) ? null : `writes ${m[1]}, which another area owns`);
    each(/\barea\.set\(\s*(?!')/g, () => 'area.set with a computed key: name the value');
  }
  return problems.filter(p => !p.endsWith(': null'));
}

function scanPages(pages) {
  const problems = [];
  (function walk(dir) {
    for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'lang') walk(full);
      } else if (/\.(html|js)$/.test(entry.name)) {
        const file = path.relative(pages, full).split(path.sep).join('/');
        problems.push(...rulesOf(file, fs.readFileSync(full, 'utf8')));
      }
    }
  })(pages);
  return problems;
}

// Each planted fault must be found; the clean area must pass.
function selfCheck() {
  const clean = "(function () {\n  zq.page.area('x', [], function (area) {\n    area.owns('printer', null);\n" +
                "    area.set('printer', 1);\n    zq.api.async_get_os().then(function () {});\n    box.innerHTML = '';\n  });\n})();\n";
  const planted = {
    'a method name': clean.replace("area.owns('printer', null);", "var m = 'async_get_os';"),
    'a request': clean.replace('zq.api.async_get_os()', "zq.request('x', {})"),
    'an id': clean.replace('zq.api.async_get_os()', "zq.api.async_call_function({ID: '305'})"),
    'markup': clean.replace("box.innerHTML = '';", "box.innerHTML = '<b>' + name + '</b>';"),
    'added markup': clean.replace("box.innerHTML = '';", "box.innerHTML += row;"),
    'another area\'s value': clean.replace("area.set('printer', 1);", "area.set('sliced', true);"),
    'the old state': clean.replace("area.set('printer', 1);", 'page.state.sliced = true;'),
    'an export by assignment': clean.replace("area.set('printer', 1);", 'page.printers = {};'),
    'no area': clean.replace("zq.page.area('x', [], ", '(')
  };
  const failures = [];
  if (rulesOf('main/x.js', clean).length) failures.push('the clean area fails: ' + rulesOf('main/x.js', clean).join('; '));
  for (const [what, source] of Object.entries(planted))
    if (rulesOf('main/x.js', source).length === 0) failures.push(`${what} is not found`);
  return failures;
}

const failures = selfCheck();
if (failures.length) {
  console.error('the rules miss planted faults:\n  ' + failures.join('\n  '));
  process.exit(1);
}
const problems = scanPages(path.resolve(process.argv[2]));
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log('the page set keeps its rules');
