// Checks of resources/pages/bridge.js: replies reach the page's callbacks whole, whatever
// bytes the percent-encoded text carries.
'use strict';
const assert = require('assert');
const path = require('path');
const pages = path.resolve(process.argv[2]);

const sent = [];
global.window = {
  Application: {
    cefQueryOSX(request) { sent.push(request); },
    cefQueryCancelOSX() {}
  }
};
require(path.join(pages, 'bridge.js'));

function reply(message) {
  let answer;
  const key = window.zq.call('async_model_get_category', {}, (value) => { answer = value; });
  window.jsonrpcQuery.success(key, message);
  return answer;
}

// Valid UTF-8, percent-encoded as the program sends it.
assert.deepStrictEqual(reply(encodeURIComponent('{"result":{"name":"Möbel"}}')), {name: 'Möbel'});
// A Latin-1 byte (%E9) is no UTF-8: the reply still arrives, the byte read as U+FFFD.
assert.deepStrictEqual(reply('%7B%22result%22%3A%5B%22caf%E9%22%2C%22Tools%22%5D%7D'), ['caf\uFFFD', 'Tools']);
// A character cut after its first byte, and a stray continuation byte.
assert.deepStrictEqual(reply('%7B%22result%22%3A%22a%E2%82%22%7D'), 'a\uFFFD');
assert.deepStrictEqual(reply('%7B%22result%22%3A%22%80b%22%7D'), '\uFFFDb');
// Text that is not JSON still answers null rather than throwing.
assert.strictEqual(reply('not%20json'), null);
// Failures decode the same way.
let failed;
const key = window.zq.call('x', {}, null, (code, value) => { failed = [code, value]; });
window.jsonrpcQuery.failure(key, 0, '%7B%22result%22%3A%22%FF%22%7D');
assert.deepStrictEqual(failed, [0, '\uFFFD']);
console.log('bridge script checks passed');
