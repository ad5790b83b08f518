// Injected into the main page by the language window test only: the user's first road in
// the program's language (a file that cannot be read, slicing an empty plate, a model that
// opens, slicing, a preview layer), looking after each step for the missing-text marker in
// the page. Reports through the page title: "title lang:<step> <code>|<Open button>|<marker>".
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  function until(name, condition, ms) {
    var deadline = Date.now() + (ms || 30000);
    return new Promise(function (resolve, reject) {
      (function poll() {
        var value = false;
        try { value = condition(); } catch (e) { value = false; }
        if (value) return resolve(value);
        if (Date.now() > deadline) return reject(new Error(name));
        setTimeout(poll, 50);
      })();
    });
  }
  function click(id) { $(id).dispatchEvent(new MouseEvent('click', {bubbles: true})); }
  function models(n) { return function () { return $('model-info').getAttribute('data-count') === String(n); }; }

  // The first text with the marker: element texts, and the attributes a user can see.
  function marker() {
    var all = document.body.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var element = all[i];
      if (element.tagName === 'SCRIPT') continue;
      for (var c = element.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 3 && c.nodeValue.indexOf('[!]') >= 0) return c.nodeValue.trim();
      }
      var names = ['title', 'placeholder', 'value', 'label', 'aria-label', 'alt'];
      for (var n = 0; n < names.length; ++n) {
        var value = element.getAttribute(names[n]);
        if (value && value.indexOf('[!]') >= 0) return names[n] + '=' + value;
      }
    }
    return 'none';
  }
  // Each title is a separate report line: give the program a moment to see every change.
  function report(step) {
    document.title = 'lang:' + step + ' ' + zq.language() + '|' + $('open').textContent + '|' + marker();
    return pause(150);
  }

  until('ready', function () { return document.body.getAttribute('data-ready') === '1'; }).then(function () {
    return report('start');
  }).then(function () {
    click('open');
    // The program refuses the file and says why in a dialog; no model arrives.
    return pause(1500).then(function () { return until('broken', models(0), 3000); });
  }).then(function () {
    return report('broken');
  }).then(function () {
    click('slice');
    return until('refused', function () { return document.body.getAttribute('data-last-failure') === 'Slice'; });
  }).then(function () {
    // The page's own words for the refusal: the only message of it.
    document.title = 'refusal:' + document.body.getAttribute('data-last-reason');
    return pause(150);
  }).then(function () {
    return report('refused');
  }).then(function () {
    click('open');
    return until('opened', models(1));
  }).then(function () {
    return report('opened');
  }).then(function () {
    document.body.removeAttribute('data-last-failure');
    click('slice');
    return until('sliced', function () {
      return document.body.getAttribute('data-sliced') === '1' && Number($('layer-count').textContent) > 0;
    }, 90000);
  }).then(function () {
    return report('sliced');
  }).then(function () {
    var k = Math.max(1, Math.floor(Number($('layer-count').textContent) / 2));
    var layer = $('layer');
    layer.value = String(k);
    layer.dispatchEvent(new Event('input', {bubbles: true}));
    return until('previewed', function () { return layer.getAttribute('data-shown') === String(k); });
  }).then(function () {
    return report('preview');
  }).then(function () {
    document.title = 'lang:done';
  }, function (error) {
    document.title = 'lang:failed ' + error.message + ' | ' + $('message').textContent;
  });
})();
