// Every page method and numeric call function the program serves is called by one of the
// pages, unless it is named below with the reason. Reads the registry from the handlers'
// sources (their ZQ_DEFINE_PAGE_METHOD lines and the call function rows; a name of the main
// page's method table without a handler is answered with a failure, so it is not counted)
// and the pages' calls from resources/pages; lists what no page reaches and the reasons that
// no longer hold.
'use strict';
const fs = require('fs');
const path = require('path');
const [pages, handlers] = process.argv.slice(2).map(p => path.resolve(p));

// Handler files whose page is another area of work still to be built: none of their methods
// and call functions need a caller yet, the ones already called are counted as reached.
const LATER_FILES = {
};
// Single methods and call functions no page calls, with the reason.
const UNCALLED = {
  'async_material_modify_type': 'the program never edits a material: the request only writes a log line',
  'async_showmsg': 'the page asks its questions in the page, not in a native dialog',
  'async_change_modle_info_position': 'the page places the model information itself',
  'async_get_system_font_info': 'the fonts come from async_image_get_font, which lists the font table',
  // The height plane is shown only by the plane gizmo, which no request turns on and which
  // switches the layer display off; the marker it moves cannot be seen in the preview.
  'async_set_current_layer_height': 'the pause-height plane it moves is never shown: no request turns the plane on',
  'async_advance_print_page_enter': 'it only moves the gizmo to the selection, which the preview hides',
  'async_advance_print_page_exit': 'it switches the layer display off, which ends the preview the page still shows',
  // The editor's handlers that only write a console line, or nothing: a control would do nothing.
  'async_image_zooming': 'the program only writes a console line for it',
  'async_image_restore_saveimage': 'the program only writes a console line for it',
  'image_setbackenable': 'the program only writes a console line for it',
  'async_image_setheight_modelheight_baseheight': 'the program does nothing for it (the two height setters do the work)',
};
const problems = [];
function read(file) { return fs.readFileSync(file, 'utf8'); }

// The registry: method and call function -> the handler file that defines it.
const registered = new Map();
for (const name of fs.readdirSync(handlers).filter(n => n.endsWith('.cpp'))) {
  const source = read(path.join(handlers, name));
  for (const m of source.matchAll(/ZQ_DEFINE_PAGE_METHOD\((\w+)\);/g)) registered.set(m[1], name);
  for (const m of source.matchAll(/\{\s*(\d{1,3}),\s*"CallFunc_\w+"/g)) registered.set('call ' + m[1], name);
  // Rows registered in a loop: for (int axis = 0; axis < 3; ++axis) { ... {305 + axis, ...
  for (const m of source.matchAll(/for \(int (\w+) = 0; \1 < (\d+);[^{]*\{[^{]*\{\s*(\d{1,3}) \+ \1,/g))
    for (let i = 0; i < Number(m[2]); ++i) registered.set('call ' + (Number(m[3]) + i), name);
  // Rows registered for a range of ids: for (int id = 217; id <= 219; ++id) { ... {id, "CallFunc_...
  for (const m of source.matchAll(/for \(int id = (\d+); id <= (\d+); \+\+id\) \{\s*RegisterCallFunction\(\s*\{id, "CallFunc_/g))
    for (let id = Number(m[1]); id <= Number(m[2]); ++id) registered.set('call ' + id, name);
}
const methods = [...registered.keys()].filter(k => !k.startsWith('call '));
const calls = [...registered.keys()].filter(k => k.startsWith('call '));
// A parse that finds next to nothing means the sources changed shape, not that all is reached.
if (methods.length < 250) problems.push(`only ${methods.length} page methods found in ${handlers}`);
if (calls.length < 45) problems.push(`only ${calls.length} call functions found in ${handlers}`);

// The pages' calls go through the client module (common/zq_client.js), which names each page
// method and call function once: its tables are read here, then the areas' uses of them
// (zq.api.<method>, zq.fn.<call function>).
const clientSource = read(path.join(pages, 'common', 'zq_client.js'));
function table(name) {
  const found = new RegExp('var ' + name + ' = ([\\[{][\\s\\S]*?\\n  [\\]}]);').exec(clientSource);
  if (!found) {
    problems.push(`common/zq_client.js has no table ${name}`);
    return '';
  }
  return found[1];
}
const clientMethods = new Map();
for (const name of ['METHODS', 'EDITOR_METHODS'])
  for (const m of table(name).matchAll(/^\s+(\w+): \[/gm)) clientMethods.set(m[1], name);
const clientCalls = new Map();  // the client's name -> id
const rows = [...table('CALL_FUNCTIONS').matchAll(/\[(\d+), '([^']+)'\]/g)].map(m => [Number(m[1]), m[2]]);
const shared = {};
for (const [, name] of rows) shared[name.replace(/ /g, '')] = (shared[name.replace(/ /g, '')] || 0) + 1;
for (const [id, name] of rows) {
  const own = name.replace(/ /g, '');
  clientCalls.set(shared[own] > 1 ? own + id : own, id);
}
// The client's tables against the program's: a renamed or renumbered handler shows here.
for (const method of clientMethods.keys())
  if (!registered.has(method)) problems.push(`the client names ${method}, which the program does not register`);
const programNames = new Map();
for (const name of fs.readdirSync(handlers).filter(n => n.endsWith('.cpp')))
  for (const m of read(path.join(handlers, name)).matchAll(/\{\s*(\d{1,3}),\s*"(CallFunc_[^"]*)"/g))
    programNames.set(Number(m[1]), m[2]);
for (const [id, name] of rows) {
  if (!registered.has('call ' + id)) problems.push(`the client's call function ${id} (${name}) is not registered`);
  else if (programNames.has(id) && programNames.get(id) !== name)
    problems.push(`the client names call function ${id} "${name}", the program "${programNames.get(id)}"`);
}

const called = new Set();
const usedFromClient = new Set();
function walk(dir) {
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'lang') walk(full);
      continue;
    }
    if (!/\.(html|js)$/.test(entry.name) || full === path.join(pages, 'common', 'zq_client.js')) continue;
    const source = read(full);
    for (const m of source.matchAll(/\bzq\.api\.(\w+)/g)) {
      usedFromClient.add(m[1]);
      if (!clientMethods.has(m[1])) problems.push(`${entry.name} calls zq.api.${m[1]}, which the client does not name`);
      else called.add(m[1]);
    }
    for (const m of source.matchAll(/\bzq\.fn\.(\w+)/g)) {
      usedFromClient.add(m[1]);
      if (!clientCalls.has(m[1])) problems.push(`${entry.name} calls zq.fn.${m[1]}, which the client does not name`);
      else called.add('call ' + clientCalls.get(m[1]));
    }
  }
}
walk(pages);
// async_call_function carries the call functions: the client itself sends it. The bridge,
// under the client, sends the mouse block regions itself.
usedFromClient.add('async_call_function');
called.add('async_call_function');
for (const m of read(path.join(pages, 'bridge.js')).matchAll(/['"]((?:async|cancel_async)_\w+)['"]/g)) {
  if (clientMethods.has(m[1])) problems.push(`${m[1]} is named by both the bridge and the client`);
  called.add(m[1]);
}
for (const name of [...clientMethods.keys(), ...clientCalls.keys()])
  if (!usedFromClient.has(name)) problems.push(`the client names ${name}, which no page uses`);
for (const known of ['async_web_load_finished', 'call 309'])
  if (!called.has(known)) problems.push(`the scan did not find the pages' call of ${known}`);

// What no page reaches and nothing excuses.
const unreached = [...registered].filter(([key, file]) => !called.has(key) && !LATER_FILES[file] && !UNCALLED[key]);
if (unreached.length)
  problems.push('registered but called by no page:\n  ' +
                unreached.map(([key, file]) => `${key} (${file})`).sort().join('\n  '));
// Reasons that no longer hold: the list only shrinks.
for (const key of Object.keys(UNCALLED)) {
  if (!registered.has(key)) problems.push(`"${key}" is listed but not registered`);
  else if (called.has(key)) problems.push(`"${key}" is listed as uncalled but a page calls it`);
}
for (const file of Object.keys(LATER_FILES)) {
  const own = [...registered].filter(([, f]) => f === file).map(([key]) => key);
  if (own.length === 0) problems.push(`${file} is listed but registers nothing`);
  else if (own.every(key => called.has(key))) problems.push(`${file} is listed but the pages call all of it`);
}
// A page that calls a name the program does not register gets no answer.
const unknown = [...called].filter(key => !registered.has(key) && !key.startsWith('cancel_async_'));
if (unknown.length) problems.push('called by a page but not registered:\n  ' + unknown.sort().join('\n  '));

if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
const reached = [...registered.keys()].filter(key => called.has(key)).length;
console.log(`${reached} of ${registered.size} registered methods and call functions are called by a page`);
