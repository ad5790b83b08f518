// The one way to find and link a printer (resources/pages/main/printers.js, the area that the
// side panel and the printer sheet both use) with a stand-in page: while any search runs, the
// entries of the one before cannot be linked, since the program refuses any link while it
// searches; the list the search gives can. A link sends what its handler reads and then reads
// the linked printer back; an unlink is no lost link.
'use strict';
const assert = require('assert');
const path = require('path');
const pages = path.resolve(process.argv[2]);

// Just enough of the DOM for the panel: elements with children, attributes and a lookup of
// the link buttons.
class Element {
  constructor(tag) {
    this.tagName = tag.toUpperCase();
    this.children = [];
    this.attributes = {};
    this.listeners = {};
    this.disabled = false;
    this.textContent = '';
    this.value = '';
    this.id = '';
  }
  get firstChild() { return this.children[0] || null; }
  appendChild(child) { this.children.push(child); return child; }
  removeChild(child) { this.children.splice(this.children.indexOf(child), 1); return child; }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
  hasAttribute(name) { return name in this.attributes; }
  removeAttribute(name) { delete this.attributes[name]; }
  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
  querySelectorAll(selector) {
    assert.strictEqual(selector, 'button.link');
    const found = [];
    (function walk(element) {
      for (const child of element.children) {
        if (child.tagName === 'BUTTON' && child.getAttribute('class') === 'link') found.push(child);
        walk(child);
      }
    })(this);
    return found;
  }
}

const elements = {};
const $ = id => {
  if (!elements[id]) {
    elements[id] = new Element(id === 'printer-list' ? 'ul' : 'div');
    elements[id].id = id;
  }
  return elements[id];
};
const handlers = {};
const requests = [];
const failures = [];
// The shared values as the page keeps them: written by their owner, heard by every listener.
const values = {sliced: false}, listeners = {};
const offered = {};
global.CustomEvent = class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } };
global.document = {dispatchEvent() {}};
// Every request waits until the test answers it.
const api = new Proxy({}, {
  get(cache, method) {
    if (!cache[method]) {
      cache[method] = params => new Promise((resolve, reject) => requests.push({method, params, resolve, reject}));
      cache[method].subscribe = () => () => {};
      cache[method].method = method;
    }
    return cache[method];
  }
});
global.zq = {
  t: key => key,
  decodeText: text => text,
  show(element, text) { element.textContent = text; },
  showWords(element, build) { element.textContent = build(); },
  check: {text: value => value},
  api,
  fn: {},
  // The builder's contract as the area uses it.
  el(tag, attributes, children) {
    const element = new Element(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (name === 't' || name === 'text') element.textContent = value;
      else if (name === 'on') Object.entries(value).forEach(([type, fn]) => element.addEventListener(type, fn));
      else if (name === 'disabled') element.disabled = value;
      else element.setAttribute(name, value);
    }
    (children || []).forEach(child => element.appendChild(child));
    return element;
  },
  page: {
    $,
    area(name, needs, build) {
      assert.strictEqual(name, 'printers');
      const owned = new Set();
      Object.assign(offered, build({
        owns(key, initial) { owned.add(key); values[key] = initial; },
        set(key, value) {
          assert(owned.has(key), 'sets ' + key + ', which it does not own');
          if (values[key] === value) return;
          values[key] = value;
          (listeners[key] || []).forEach(listener => listener(value));
        },
        get: key => values[key],
        on(key, listener) { (listeners[key] = listeners[key] || []).push(listener); }
      }));
    },
    on(id, fn) { handlers[id] = fn; },
    act(button, what, promise) {
      if (button) button.disabled = true;
      return promise.then(result => {
        if (button) button.disabled = false;
        return result;
      }, error => {
        if (button) button.disabled = false;
        throw error;
      });
    },
    fail(what, text) { failures.push(what + ': ' + text); },
    checked: () => true,
    ignore() {},
    covers() {},
    onLanguage() {},
    onStart() {}
  }
};
require(path.join(pages, 'main', 'printers.js'));

const settle = () => new Promise(resolve => setImmediate(resolve));
const list = $('printer-list');
const links = () => list.querySelectorAll('button.link');
async function next(method) {
  await settle();
  const request = requests.shift();
  assert(request, 'no request, expected ' + method);
  assert.strictEqual(request.method, method);
  return request;
}

(async () => {
  // No printer: a control that needs one says so and sends nothing.
  assert.strictEqual(offered.linked(), false);
  assert.deepStrictEqual(failures, ['Printer: No printer linked']);

  handlers['search-usb']();
  let request = await next('async_getlist_usb');
  request.resolve([{psn: '800', pname: 'A'}, {psn: '801', pname: 'B', ponline: '0'}]);
  await settle();
  assert.deepStrictEqual(links().map(b => [b.getAttribute('data-psn'), b.disabled]), [['800', false], ['801', true]]);
  assert.strictEqual(list.hasAttribute('aria-busy'), false);

  // A search of the printer sheet: the program refuses links meanwhile, so the panel's
  // entries wait too, and stay so once it has answered, as the program's list changed.
  const sheetSearch = offered.search('custom');
  request = await next('async_getlist_wifi_custom');
  assert.strictEqual(list.getAttribute('aria-busy'), 'true');
  assert.deepStrictEqual(links().map(b => b.disabled), [true, true]);
  request.resolve([{psn: '900'}, 'not a printer', {psn: '900'}]);
  assert.deepStrictEqual(await sheetSearch, [{psn: '900'}]);
  assert.strictEqual(list.hasAttribute('aria-busy'), false);
  assert.deepStrictEqual(links().map(b => b.disabled), [true, true]);

  // The network search: the stored printers first (that search records what the link needs),
  // then the others, one entry per serial.
  handlers['search-lan']();
  request = await next('async_getlist_wifi_custom');
  request.resolve([{psn: '700', pname: 'C', ponline: '1'}]);
  request = await next('async_getlist_wifi');
  request.resolve([{psn: '700', pname: 'C'}, {psn: '701', pname: 'D'}]);
  await settle();
  assert.deepStrictEqual(links().map(b => [b.getAttribute('data-psn'), b.disabled]), [['700', false], ['701', false]]);
  // A network link carries the password.
  $('printer-password').value = 'secret';
  links()[1].listeners.click[0]();
  request = await next('async_connect_wifi');
  assert.deepStrictEqual(request.params, {psn: '701', pw: 'secret'});
  request.reject(new Error('wrong password'));
  await settle();
  assert.strictEqual(requests.length, 0, 'a refused link reads nothing back');

  // A USB link sends the serial only, then reads the linked printer back.
  handlers['search-usb']();
  request = await next('async_getlist_usb');
  request.resolve([{psn: '800', pname: 'A'}]);
  await settle();
  links()[0].listeners.click[0]();
  request = await next('async_connect_usb');
  assert.deepStrictEqual(request.params, {psn: '800'});
  request.resolve({result: true});
  request = await next('async_get_current_printer');
  request.resolve({800: {pname: 'A', ptype: 'usb'}});
  await settle();
  assert.deepStrictEqual(values.printer, {psn: '800', pname: 'A', ptype: 'usb'});
  assert.strictEqual($('current-printer').getAttribute('data-psn'), '800');
  assert.strictEqual($('unlink').disabled, false);
  assert.strictEqual(offered.linked(), true);

  // The unlink of a USB printer, which is no lost link while it runs.
  handlers['unlink']();
  request = await next('async_disconnect_usb');
  assert.strictEqual(values.unlinking, true);
  request.resolve({result: true});
  await settle();
  assert.strictEqual(values.printer, null);
  assert.strictEqual(values.unlinking, false);
  assert.strictEqual($('current-printer').hasAttribute('data-psn'), false);
  assert.strictEqual($('unlink').disabled, true);
  // Unlinked, the panel names the printer the program slices for, by its model's name.
  request = await next('async_get_printer_model');
  request.resolve({model: 'petit2'});
  await settle();
  assert.strictEqual($('current-printer').textContent, 'No printer linked · Slicing for ZQ Petit 2');
  assert.strictEqual($('current-printer').getAttribute('data-slice-for'), 'ZQ Petit 2');

  // A failed search leaves the earlier entries, but not to be linked: they may be gone.
  handlers['search-usb']();
  request = await next('async_getlist_usb');
  request.reject(new Error('refused'));
  await settle();
  assert.strictEqual(list.hasAttribute('aria-busy'), false);
  assert.deepStrictEqual(links().map(b => b.disabled), [true]);
  assert.strictEqual($('search-usb').disabled, false);
  console.log('printer search checks passed');
})().catch(error => {
  console.error(error);
  process.exit(1);
});
