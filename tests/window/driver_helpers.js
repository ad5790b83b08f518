// Put in front of every window test's page script by the test (never part of the package):
// what the drivers share to work the page as a user does and to report through its title.
var drive = (function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  // Each title is a separate report line: give the program a moment to see every change.
  function step(text) {
    document.title = text;
    return pause(150);
  }
  // Polls a condition of the page every 50 ms (one that throws counts as not yet); resolves
  // with its value, rejects with the step's name after `ms` (Infinity: the test's own wait
  // decides). The default of 120 s only guards a step that never comes: a loaded machine
  // (sanitizer builds beside other work) took more than 30 s to show a reopened plate's model.
  function until(name, condition, ms) {
    var deadline = Date.now() + (ms || 120000);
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
  // Resolves once the page has produced two more frames: what was laid out before is then
  // on its way to the screen, for a screenshot.
  function painted() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(); }); });
    });
  }
  // Asks the program for a screenshot ("shot:<tag>") once the page's frames are out; resolves
  // once the program has taken it, so nothing changes on the screen before.
  function shot(tag) {
    return painted().then(function () {
      return new Promise(function (resolve) {
        window.zqTestShotTaken = function () { window.zqTestShotTaken = null; resolve(); };
        document.title = 'shot:' + tag;
      });
    });
  }
  // A control by its id, or the element itself.
  function click(target) {
    var element = typeof target === 'string' ? $(target) : target;
    element.dispatchEvent(new MouseEvent('click', {bubbles: true}));
  }
  function choose(id, value) {
    $(id).value = value;
    $(id).dispatchEvent(new Event('change', {bubbles: true}));
  }
  // Text typed into a field, as the page hears it.
  function type(id, value) {
    $(id).value = value;
    $(id).dispatchEvent(new Event('input', {bubbles: true}));
  }
  // A condition: the plate is sliced and its layers are offered.
  function sliced() {
    return document.body.getAttribute('data-sliced') === '1' && Number($('layer-count').textContent) > 0;
  }
  // Shows the middle layer of the preview; resolves with its number once it is shown.
  function middleLayer() {
    var k = Math.max(1, Math.floor(Number($('layer-count').textContent) / 2));
    type('layer', String(k));
    return until('previewed', function () { return $('layer').getAttribute('data-shown') === String(k); })
      .then(function () { return k; });
  }
  // A condition: the scene holds `n` models as the page shows them.
  function models(n) { return function () { return $('model-info').getAttribute('data-count') === String(n); }; }
  // A condition: the link button of serial `psn` in the list the last search gave (the entries
  // of an earlier search cannot be linked while a search runs).
  function listed(psn) {
    return function () {
      var list = $('printer-list');
      var button = list.querySelector('button.link[data-psn="' + psn + '"]');
      return !list.hasAttribute('aria-busy') && button && !button.disabled ? button : null;
    };
  }
  // Finds the network printers and links the one of serial `psn`; resolves once it is linked.
  // The program refuses a search or a link while it is busy with its printers (a search or a
  // status poll of its own, a link going away): each try waits for its answer, and a refused
  // one is tried again, as a user would, until the test's own wait decides.
  function link(psn, tries) {
    var left = tries === undefined ? 100 : tries;
    var list = $('printer-list');
    function again(name) {
      if (left <= 1) throw new Error(name);
      return pause(500).then(function () { return link(psn, left - 1); });
    }
    while (list.firstChild) list.removeChild(list.firstChild);
    document.body.removeAttribute('data-last-failure');
    click('search-lan');
    return until('searched', function () { return !$('search-lan').disabled && !list.hasAttribute('aria-busy'); },
                 Infinity).then(function () {
      var button = listed(psn)();
      if (!button) return again('listed');
      // The link request is out while its button is disabled.
      click(button);
      return until('linked', function () { return !button.disabled; }, Infinity).then(function () {
        if (document.body.getAttribute('data-last-failure') === 'Link') return again('linked');
        return until('current', function () { return $('current-printer').getAttribute('data-psn') === psn; },
                     Infinity);
      });
    });
  }
  // Real input, as a person gives it: the program puts pointer and key events into the window
  // as the X server would, and the promise resolves once GTK has handled them.
  var inputs = {seq: 0, waiting: {}};
  window.zqTestInput = function (seq, result) {
    var done = inputs.waiting[seq];
    delete inputs.waiting[seq];
    if (done) done(result);
  };
  function input(request) {
    return new Promise(function (resolve, reject) {
      var seq = ++inputs.seq;
      inputs.waiting[seq] = function (result) {
        if (result === 'ok') resolve(); else reject(new Error('input ' + request + ': ' + result));
      };
      document.title = 'input:' + seq + ' ' + request;
    });
  }
  // A click of the first button in the middle of the control (an id or the element), with
  // the modifier keys named ('ctrl', 'shift'); fails on a control that is hidden or covered
  // there, as a person could not click it either.
  function press(target, mods) {
    var element = typeof target === 'string' ? $(target) : target;
    if (!element) return Promise.reject(new Error('press: no ' + target));
    element.scrollIntoView({block: 'nearest', inline: 'nearest'});
    var box = element.getBoundingClientRect();
    var x = Math.round(box.left + box.width / 2), y = Math.round(box.top + box.height / 2);
    if (box.width < 1 || box.height < 1) return Promise.reject(new Error('press: ' + (element.id || target) + ' is not shown'));
    var top = document.elementFromPoint(x, y);
    if (top !== element && !element.contains(top) && !(top && top.contains(element) && top.tagName === 'LABEL'))
      return Promise.reject(new Error('press: ' + (element.id || target) + ' is covered by ' + (top ? (top.id || top.tagName) : 'nothing')));
    return input('click ' + x + ' ' + y + (mods ? ' ' + mods : ''));
  }
  // A click at the page's point, where the 3D view lies under the transparent page.
  function pressAt(x, y, mods) { return input('click ' + Math.round(x) + ' ' + Math.round(y) + (mods ? ' ' + mods : '')); }
  // A click on the scene's n-th model (in the scene's order), on the empty plate beside every
  // model, or on a scene point.
  function pressModel(n, mods) { return input('model ' + n + (mods ? ' ' + mods : '')); }
  function pressBeside(mods) { return input('beside' + (mods ? ' ' + mods : '')); }
  function pressScene(x, y, z, mods) { return input('scene ' + x + ' ' + y + ' ' + z + (mods ? ' ' + mods : '')); }
  // A key with its modifiers: 'Delete', 'Return', 'ctrl+shift+z'.
  function keys(combo) { return input('key ' + combo); }
  // Text typed key by key into the focused control; `into` (an id or element) is clicked
  // first and its text selected with Ctrl+A, so the typing replaces it. Into a field, each
  // key waits until the field shows the one before, at a person's pace: a burst of keys
  // into a busy page lost one of them.
  function typeKeys(text, into) {
    if (!into) return input('text ' + encodeURIComponent(text));
    var field = typeof into === 'string' ? $(into) : into;
    var chain = press(into).then(function () { return keys('ctrl+a'); });
    Array.from(text).forEach(function (c, i) {
      var typed = Array.from(text).slice(0, i + 1).join('');
      chain = chain.then(function () { return input('text ' + encodeURIComponent(c)); }).then(function () {
        return until('typed ' + typed, function () { return !('value' in field) || field.value === typed; });
      });
    });
    return chain;
  }
  // The page has started (its start-up calls answered).
  function ready() { return document.body.getAttribute('data-ready') === '1'; }
  // Reports the end of the driver's road: "<tag>:done", or "<tag>:failed <step> | <the page's
  // message>" and what `more()` adds.
  function end(tag, road, more) {
    return road.then(function () {
      document.title = tag + ':done';
    }, function (error) {
      document.title = tag + ':failed ' + error.message + ' | ' + $('message').textContent + (more ? more() : '');
    });
  }
  return {$: $, pause: pause, painted: painted, shot: shot, step: step, until: until, click: click, choose: choose, type: type,
          sliced: sliced, middleLayer: middleLayer, models: models, listed: listed, link: link, ready: ready, end: end,
          press: press, pressAt: pressAt, pressModel: pressModel, pressBeside: pressBeside, pressScene: pressScene, keys: keys, typeKeys: typeKeys};
})();
