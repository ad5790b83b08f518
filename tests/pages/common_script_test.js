// Checks of resources/pages/common/zq_common.js with a stand-in for the page bridge.
'use strict';
const assert = require('assert');
const path = require('path');
const pages = path.resolve(process.argv[2]);

const sent = [];
global.window = {
  zq: {
    call(method, params, ok, fail, persistent) {
      sent.push({method, params, persistent: !!persistent});
      return 'cb' + sent.length;
    },
    cancel() {},
    show(element, text) { element.textContent = String(text); }
  }
};
global.document = {querySelectorAll: () => []};
require(path.join(pages, 'common', 'zq_common.js'));
const zq = window.zq;

// Numbers: plain decimals within the bounds only.
const numbers = [
  ['12.5', 0, 100, 12.5], [' -3 ', -5, 5, -3], ['.5', 0, 1, 0.5], ['+7', 0, 10, 7],
  ['1e400', 0, 100, null], ['1e2', 0, 1000, null], ['0x10', 0, 100, null], ['101', 0, 100, null],
  ['', 0, 1, null], ['NaN', 0, 1, null], ['Infinity', 0, 1e9, null], ['1,5', 0, 10, null], ['5 5', 0, 100, null]
];
for (const [text, min, max, expected] of numbers)
  assert.strictEqual(zq.check.number(text, min, max), expected, `number ${JSON.stringify(text)}`);
assert.strictEqual(zq.check.integer('65535', 1, 65535), 65535);
assert.strictEqual(zq.check.integer('65536', 1, 65535), null);
assert.strictEqual(zq.check.integer('8.0', 1, 65535), null);
assert.strictEqual(zq.check.colour('#33ccFF'), '51,204,255');
assert.strictEqual(zq.check.colour('#33ccf'), null);
assert.strictEqual(zq.check.colour('red'), null);
assert.strictEqual(zq.check.host('proxy.example.org'), 'proxy.example.org');
assert.strictEqual(zq.check.host('10.0.0.1'), '10.0.0.1');
for (const bad of ['a b', 'host;rm', 'http://x', '-lead', ''])
  assert.strictEqual(zq.check.host(bad), null, `host ${bad}`);
assert.strictEqual(zq.check.text('pass', 32), 'pass');
assert.strictEqual(zq.check.text('a\nb', 32), null);
assert.strictEqual(zq.check.text('x'.repeat(33), 32), null);

// Parameters as the handlers read them: every value a text in an array.
assert.deepStrictEqual(zq.shapeParams({a: 1.5, b: true, c: false, d: ['x', 'y'], e: 'z'}),
                       {a: ['1.5'], b: ['1'], c: ['0'], d: ['x', 'y'], e: ['z']});
assert.throws(() => zq.shapeParams({a: {}}));
assert.throws(() => zq.shapeParams({a: Infinity}));
assert.throws(() => zq.shapeParams({a: null}));

(async () => {
  // A parameter that cannot be sent is refused before anything reaches the bridge.
  const before = sent.length;
  await assert.rejects(zq.request('async_move', {nMove: NaN}), (e) => e instanceof zq.RequestFailure);
  assert.strictEqual(sent.length, before);
  zq.request('async_call_function', {ID: '313'});
  assert.deepStrictEqual(sent[sent.length - 1], {method: 'async_call_function', params: {ID: ['313']}, persistent: false});
  zq.subscribe('async_read_printer_status', {}, () => {});
  assert.strictEqual(sent[sent.length - 1].persistent, true);

  // Escaping and the texts of replies.
  assert.strictEqual(zq.escape('<img src=x onerror="a()">&\''), '&lt;img src=x onerror=&quot;a()&quot;&gt;&amp;&#39;');
  assert.strictEqual(zq.decodeText('B%C3%BCro'), 'Büro');
  assert.strictEqual(zq.decodeText('100%'), '100%');

  // Kept pictures: only a picture file directly inside a known folder gets a URL.
  const pictures = [
    ['/d/Vornhelm/Temp/Cache/a.png', 'vornhelm://pictures/cache/a.png'],
    ['/d/Vornhelm/Temp/Cache/b c#?.JPG', 'vornhelm://pictures/cache/b%20c%23%3F.JPG'],
    ['/d/Vornhelm/Data/Banner/spring.jpeg', 'vornhelm://pictures/banner/spring.jpeg'],
    ['/d/Vornhelm/Data/Video/v.webp', 'vornhelm://pictures/video/v.webp'],
    ['/d/Vornhelm/Temp/Cache/sub/a.png', null], ['/d/Vornhelm/Temp/Cache/a.txt', null],
    ['/d/Vornhelm/Temp/Cache/..', null], ['/d/Vornhelm/Temp/Cache/.png', null],
    ['/d/Vornhelm/Temp/Cache/a\u0000.png', null], ['/d/Vornhelm/Data/Model/a.png', null],
    ['/usr/share/zqstudio/model_default.png', null], ['', null], [undefined, null]
  ];
  for (const [picture, url] of pictures)
    assert.strictEqual(zq.pictureUrl(picture), url, `picture ${JSON.stringify(picture)}`);

  // Translation: the table's text, else the key; an unknown code falls back to English.
  zq.registerTexts('de', {Open: 'Öffnen', Empty: ''});
  await zq.useLanguage('de');
  assert.strictEqual(zq.t('Open'), 'Öffnen');
  assert.strictEqual(zq.t('Empty'), 'Empty');
  assert.strictEqual(zq.t('Missing'), 'Missing');
  await zq.useLanguage('en');
  assert.strictEqual(zq.t('Open'), 'Open');

  // A status built of keys and a value follows every later change of language; one that left
  // the page is let go.
  zq.registerTexts('ru', {Sliced: 'Нарезано', 'Print time': 'Время печати', min: 'мин'});
  const status = {textContent: '', isConnected: true}, gone = {textContent: '', isConnected: true};
  zq.showWords(status, () => zq.t('Sliced'));
  zq.showWords(gone, () => zq.t('Print time') + ': 4 ' + zq.t('min'));
  assert.strictEqual(status.textContent, 'Sliced');
  await zq.useLanguage('ru');
  assert.strictEqual(status.textContent, 'Нарезано');
  assert.strictEqual(gone.textContent, 'Время печати: 4 мин');
  gone.isConnected = false;
  await zq.useLanguage('en');
  assert.strictEqual(status.textContent, 'Sliced');
  assert.strictEqual(gone.textContent, 'Время печати: 4 мин');
  // A plain text shown later stays when the language changes again.
  zq.show(status, '');
  await zq.useLanguage('ru');
  assert.strictEqual(status.textContent, '');
  await zq.useLanguage('en');

  // Failures in words: the program's reason, else a sentence of the page; never the code, nor
  // a text the program left untranslated.
  const refused = 'The program refused this request.';
  const reasons = [
    [new zq.RequestFailure('async_print', -400, {Result: 'ERROR', Code: '-400', Reason: 'There is no model on the plate.'}),
     'There is no model on the plate.'],
    [new zq.RequestFailure('async_print', -401, {Result: 'ERROR', Code: '-401', Reason: '[!]-401'}), refused],
    [new zq.RequestFailure('async_zoom', 0, {Result: 'ERROR'}), refused],
    [new zq.RequestFailure('async_move', -1, 'no native bridge'), 'The program cannot be reached.'],
    [new Error('layer thickness'), 'Failed'],
    [undefined, 'Failed']
  ];
  for (const [error, text] of reasons) {
    assert.strictEqual(zq.reason(error), text, String(error && error.method));
    if (error instanceof zq.RequestFailure) {
      assert.strictEqual(String(error), text);
      assert.ok(!/-?\d{3}|\[!\]/.test(String(error)), String(error));
    }
  }
  console.log('page script checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
