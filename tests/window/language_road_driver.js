// Injected into the main page by the language window test only: the user's first road in
// the program's language (a file that cannot be read, slicing an empty plate, a model that
// opens, slicing, a preview layer), looking after each step for the missing-text marker in
// the page. Reports through the page title: "title lang:<step> <code>|<Open button>|<marker>".
(function () {
  'use strict';
  var $ = drive.$, pause = drive.pause, until = drive.until, click = drive.click, models = drive.models;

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

  drive.end('lang', until('ready', drive.ready).then(function () {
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
    return until('sliced', drive.sliced, 90000);
  }).then(function () {
    return report('sliced');
  }).then(function () {
    return drive.middleLayer();
  }).then(function () {
    return report('preview');
  }));
})();
