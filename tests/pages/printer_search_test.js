// The printer panel's search (resources/pages/main/printers.js) with a stand-in page: while a
// search runs, the entries of the one before cannot be linked, since the program refuses any
// link while it searches; the list the search gives can.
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
    this.className = '';
    this.textContent = '';
    this.value = '';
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
        if (child.tagName === 'BUTTON' && child.className === 'link') found.push(child);
        walk(child);
      }
    })(this);
    return found;
  }
}

const elements = {};
const $ = id => (elements[id] = elements[id] || new Element('div'));
const handlers = {};
const requests = [];
global.CustomEvent = class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } };
global.document = {createElement: tag => new Element(tag), dispatchEvent() {}};
global.zq = {
  t: key => key,
  decodeText: text => text,
  show(element, text) { element.textContent = text; },
  check: {text: value => value},
  subscribe() {},
  // Every request waits until the test answers it.
  request(method, params) {
    return new Promise((resolve, reject) => requests.push({method, params, resolve, reject}));
  },
  page: {
    state: {},
    $,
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
    fail() {},
    note() {},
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
// The list request goes out a turn after the click.
async function search() {
  handlers['search-usb']();
  await settle();
  const request = requests.pop();
  assert.strictEqual(request.method, 'async_getlist_usb');
  return request;
}

(async () => {
  let request = await search();
  request.resolve([{psn: '800', pname: '800'}, {psn: '801', pname: '801', ponline: '0'}]);
  await settle();
  assert.deepStrictEqual(links().map(b => [b.getAttribute('data-psn'), b.disabled]), [['800', false], ['801', true]]);
  assert.strictEqual(list.hasAttribute('aria-busy'), false);

  // A new search: the entries shown are of the last one and the program would refuse them.
  request = await search();
  assert.strictEqual(list.getAttribute('aria-busy'), 'true');
  assert.deepStrictEqual(links().map(b => b.disabled), [true, true]);
  request.resolve([{psn: '800', pname: '800'}]);
  await settle();
  assert.strictEqual(list.hasAttribute('aria-busy'), false);
  assert.deepStrictEqual(links().map(b => [b.getAttribute('data-psn'), b.disabled]), [['800', false]]);
  // The fresh entry links its printer.
  links()[0].listeners.click[0]();
  assert.strictEqual(requests.pop().method, 'async_connect_usb');

  // A failed search leaves the earlier entries, but not to be linked: they may be gone.
  request = await search();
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
