// The pages' translation tables against the pages: every text key of the pages (data-t and
// data-t-title attributes, zq.t("...") and the page helpers that pass a key on) has a text
// in the table of each language the program speaks; lists what is missing.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const pages = path.resolve(process.argv[2]);

// English is the key itself; the other nine have a table each.
const CODES = ['zh', 'tw', 'de', 'fr', 'it', 'jp', 'kr', 'th', 'ru'];

// Helpers of one page script whose argument at `arg` is a key (t is a local alias of zq.t).
// The main page's scripts (main/*.js) share the helpers of main/core.js.
// note and page.note take a status's key: the status is built again in each new language.
const MAIN_HELPERS = {t: 0, fail: 0, act: 1, checked: 2, refuse: 2, note: 0, 'page.note': 0, 'page.sheet': 1,
                      'page.sheetPane': 2, 'zq.showPicture': 2};
const HELPERS = {
  'main/supports.js': {send: 1},
  'main/slice.js': {label: 1},
  'main/store.js': {btn: 0, pane: 1, publishStep: 2},
  'main/printer_jobs.js': {button: 1, action: 0, sheetPane: 2},
  'main/account.js': {field: 2, buttonIn: 2, checkBox: 2, upkeepButton: 1, serviceRefusal: 1, 'sheets.sheet': 1,
                      sheetPane: 2},
  'main/printer_link.js': {group: 1, button: 2, field: 2, value: 2, entryButton: 0, sheetPane: 2},
  'main/printer_maintenance.js': {button: 1, field: 1, group: 0, number: 3, lengths: 2, filament: 2,
                                  calibrationStep: 1, step: 2, sheetPane: 2}
};
// Keys a page computes, by script and argument as written, with what they can be.
const COMPUTED = {
  // The status's key comes from note's callers.
  'main/core.js': {what: null, key: null},
  // The sheets' titles and tabs come from their callers.
  'main/sheets.js': {key: null, titleKey: null},
  // Helpers that pass their caller's key on; the callers' keys are scanned.
  'main/models.js': {what: null, reason: null},
  'main/primitives.js': {what: null},
  // The fill styles' and qualities' words; the kinds come from the caller.
  'main/slice.js': {
    key: null,
    kindKey: null,
    'CHOICE_KEYS[entry.name]': source => {
      const table = /var CHOICE_KEYS = \{([^}]*)\}/.exec(source);
      if (!table) throw new Error('main/slice.js: the CHOICE_KEYS table is gone');
      return [...table[1].matchAll(/:\s*('(?:[^'\\]|\\.)*')/g)].map(m => literals(m[1])[0]);
    }
  },
  'main/store.js': {
    key: null,
    doneKey: null,
    'UPLOAD_STATES[state]': source => {
      const list = /var UPLOAD_STATES = \{([^}]*)\}/.exec(source);
      if (!list) throw new Error('main/store.js: the UPLOAD_STATES list is gone');
      return literals(list[1]);
    }
  },
  'main/printer_jobs.js': {key: null},
  'main/printer_link.js': {key: null, what: null},
  'main/supports.js': {what: null},
  'main/account.js': {key: null, what: null, reason: null},
  // The filament and calibration steps' further texts.
  'main/printer_maintenance.js': {
    busyKey: source => callArguments(source, 'filament', 3),
    question: source => callArguments(source, 'calibrationStep', 2),
    running: source => callArguments(source, 'calibrationStep', 3),
    // The R7 controls' labels, the same keys as their buttons'.
    'entry[2]': null,
    key: null, what: null
  },
  'main/settings.js': {
    'entry[1]': source => {
      const list = /var SERVICES = \[(.*)\];/.exec(source);
      if (!list) throw new Error('main/settings.js: the SERVICES list is gone');
      return literals(list[1]).filter((_, i) => i % 2 === 1);
    }
  },
  // zq.showPicture's alt key comes from its callers.
  'zq_common.js': {"element.getAttribute('data-t')": null, "element.getAttribute('data-t-title')": null,
                   "element.getAttribute('data-t-alt')": null, "element.getAttribute('data-t-placeholder')": null,
                   altKey: null, value: null}
};

function literals(text) {
  const found = [];
  const re = /'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)"/g;
  for (let m; (m = re.exec(text));) found.push(JSON.parse('"' + (m[1] !== undefined ? m[1].replace(/"/g, '\\"') : m[2]) + '"'));
  return found;
}

// The text of a call's first arguments from the parenthesis at `open`, split at top level.
function argumentsAt(source, open) {
  const args = [];
  let depth = 0, start = open + 1;
  for (let i = open; i < source.length; ++i) {
    const c = source[i];
    if (c === '\'' || c === '"') {
      for (++i; i < source.length && source[i] !== c; ++i) if (source[i] === '\\') ++i;
    } else if ('([{'.includes(c)) {
      ++depth;
    } else if (')]}'.includes(c)) {
      if (--depth === 0) {
        args.push(source.slice(start, i).trim());
        return args;
      }
    } else if (c === ',' && depth === 1) {
      args.push(source.slice(start, i).trim());
      start = i + 1;
    }
  }
  return args;
}

// The literal keys at argument `index` of every call of `name` in a script.
function callArguments(source, name, index) {
  const found = [];
  for (const m of source.matchAll(new RegExp('(^|[^\\w.$])' + name + '\\(', 'g'))) {
    if (/function\s*$/.test(source.slice(Math.max(0, m.index - 12), m.index + m[1].length))) continue;
    const args = argumentsAt(source, m.index + m[0].length - 1);
    if (args.length > index) found.push(...literals(args[index]));
  }
  return found;
}

const keys = new Set();
const problems = [];
function keysOfArgument(file, source, written, where) {
  const single = /^('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")$/;
  const choice = /^[^'"?]+\?\s*('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")\s*:\s*('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")$/;
  if (single.test(written) || choice.test(written)) {
    literals(written).forEach(k => keys.add(k));
    return;
  }
  const computed = (COMPUTED[file] || {});
  if (!Object.prototype.hasOwnProperty.call(computed, written)) {
    problems.push(`${where}: a computed key (${written}); list what it can be in this test`);
    return;
  }
  if (computed[written]) computed[written](source).forEach(k => keys.add(k));
}

function scan(file, source) {
  // Markup in pages and in scripts' templates.
  for (const m of source.matchAll(/data-t(?:-title|-alt|-placeholder)?="([^"]*)"/g)) keys.add(m[1].replace(/&amp;/g, '&'));
  // The DOM builder's keys: zq.el(tag, {t: '...', tTitle: '...', tPlaceholder: '...', tAlt: '...'}).
  for (const m of source.matchAll(/[{,]\s*t(?:Title|Placeholder|Alt)?: ('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")/g))
    literals(m[1]).forEach(k => keys.add(k));
  const main = file.startsWith('main/');
  const helpers = Object.assign({'zq.t': 0}, main ? MAIN_HELPERS : {}, HELPERS[file] || {});
  for (const [name, arg] of Object.entries(helpers)) {
    const escaped = name.replace('.', '\\.');
    const re = new RegExp('(^|[^\\w.$])' + escaped + '\\s*\\(', 'g');
    for (let m; (m = re.exec(source));) {
      const before = source.slice(Math.max(0, m.index - 12), m.index + m[1].length);
      if (/function\s*$/.test(before)) continue;  // the helper's own definition
      const open = m.index + m[0].length - 1;
      const args = argumentsAt(source, open);
      if (args.length <= arg || args[arg] === '') continue;  // no key: note() clears the status
      const line = source.slice(0, open).split('\n').length;
      keysOfArgument(file, source, args[arg], `${file}:${line}`);
    }
  }
}

function walk(dir) {
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'lang') walk(full);
    } else if (/\.(html|js)$/.test(entry.name)) {
      const relative = path.relative(pages, full).split(path.sep).join('/');
      scan(relative.startsWith('main/') ? relative : entry.name, fs.readFileSync(full, 'utf8'));
    }
  }
}
walk(pages);

let failed = false;
function report(text) {
  failed = true;
  console.error(text);
}
if (problems.length) report('keys the scan cannot follow:\n  ' + problems.join('\n  '));
// Keys from each kind of source: markup, a helper's argument, a choice, a computed list.
// The statuses and the estimate are keys too, their units included.
for (const key of ['Open', 'Mirror', 'Host', 'Failed', 'Picture open', 'No picture', 'Purple', 'Sliced',
                   'Slicing cancelled', 'Print time', 'Material', 'h', 'min', 'g', 'mm', 'No printer found'])
  if (!keys.has(key)) report(`the scan did not find "${key}"`);

// Every table registers itself once under its code and holds a text for every key.
for (const code of CODES) {
  const file = path.join(pages, 'common', 'lang', code + '.js');
  if (!fs.existsSync(file)) {
    report(`common/lang/${code}.js is missing`);
    continue;
  }
  const registered = {};
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), {zq: {registerTexts: (c, table) => { registered[c] = table; }}},
                     {filename: file});
  const table = registered[code];
  if (!table || Object.keys(registered).length !== 1) {
    report(`common/lang/${code}.js does not register the table "${code}"`);
    continue;
  }
  const missing = [...keys].filter(k => typeof table[k] !== 'string' || table[k] === '').sort();
  if (missing.length) report(`common/lang/${code}.js lacks:\n  ${missing.map(k => JSON.stringify(k)).join('\n  ')}`);
  const english = Object.keys(table).filter(k => table[k] === k && /[a-z]{3}/.test(k));
  if (english.length * 5 > keys.size) report(`common/lang/${code}.js keeps ${english.length} texts in English`);
}

// The language choice offers every language.
const index = fs.readFileSync(path.join(pages, 'index.html'), 'utf8');
for (const code of ['en'].concat(CODES))
  if (!index.includes(`<option value="${code}">`)) report(`index.html offers no "${code}"`);

if (failed) process.exit(1);
console.log(`${keys.size} page keys in ${CODES.length} tables`);
