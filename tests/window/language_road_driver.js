// Injected into the main page by the language window test only: the user's first road in
// the program's language (a file that cannot be read, slicing an empty plate, a model that
// opens, slicing, a preview layer), looking after each step for the missing-text marker in
// the page, and for a text of the top bar that wraps. Reports through the page title:
// "title lang:<step> <code>|<Open button>|<marker>|<wrapping bar text>|<button out of its panel>".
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
  // The first text of the top bar that runs onto a second line, or 'none': long words of a
  // language must shorten the chips, never wrap the bar's buttons at the window's 1280 pixels.
  function firstWrap() {
    var walker = document.createTreeWalker($('bar'), NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      var text = node.nodeValue.trim();
      // A label kept for screen readers only sits in a box one pixel wide.
      if (!text || node.parentNode.offsetWidth <= 1) continue;
      var range = document.createRange();
      range.selectNodeContents(node);
      var rects = range.getClientRects(), tops = {}, lines = 0;
      for (var r = 0; r < rects.length; ++r) {
        var top = Math.round(rects[r].top);
        if (!tops[top]) { tops[top] = true; ++lines; }
      }
      if (lines > 1) return 'wraps:' + text;
    }
    return 'none';
  }
  // The bar as it is, then as its widest: the account's button as a fresh install without the
  // online service shows it (the test's own keys configure one).
  function barWrap() {
    var account = $('account-text'), shown = account.textContent;
    var found = firstWrap();
    account.textContent = zq.t('Account: not set up');
    if (found === 'none') found = firstWrap();
    account.textContent = shown;
    return found;
  }
  // The first button of the side panels that reaches past its panel's inner right edge, or
  // 'none': a language's long words must wrap a row of buttons, never push one out of sight.
  function firstCut() {
    var sides = ['tools', 'printers'];
    for (var s = 0; s < sides.length; ++s) {
      var panel = $(sides[s]);
      if (!panel || panel.getClientRects().length === 0) continue;
      var edge = panel.getBoundingClientRect().left + panel.clientLeft + panel.clientWidth;
      var buttons = panel.getElementsByTagName('button');
      for (var b = 0; b < buttons.length; ++b) {
        var r = buttons[b].getBoundingClientRect();
        if (r.width > 0 && r.right > edge + 0.5) return 'cut:' + buttons[b].textContent.trim();
      }
    }
    return 'none';
  }
  // Each title is a separate report line: give the program a moment to see every change.
  function report(step) {
    document.title = 'lang:' + step + ' ' + zq.language() + '|' + $('open').textContent + '|' + marker() +
        '|' + barWrap() + '|' + firstCut();
    return pause(150);
  }

  drive.end('lang', until('ready', drive.ready).then(function () {
    return report('start');
  }).then(function () {
    click('open');
    // The program reads the file, refuses it and says why in a dialog; no model arrives.
    return until('broken', function () {
      return document.body.getAttribute('data-loaded-notice') === 'broken.stl' &&
             !document.body.hasAttribute('data-model-loading');
    }).then(function () { return until('no-model', models(0)); });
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
