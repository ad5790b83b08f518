// The main page's shared part, loaded before its areas (models, slice, printers, settings,
// workspace): what the page knows of the program's state, the one place that shows a
// failure, and the helpers every area uses to run a control's request.
(function () {
  'use strict';
  var t = zq.t;
  function $(id) { return document.getElementById(id); }

  var page = zq.page = {
    $: $,
    ignore: function () {},
    on: function (id, handler) { $(id).addEventListener('click', handler); }
  };

  // ---- Values shared between areas ----
  // The few values several areas read (the linked printer, the models, the slice). Each is
  // written by the one area that owns it; the others read it and hear of its changes.
  var values = {}, owners = {}, listeners = {}, allBuilt = false;
  var shared = page.shared = {
    // A key no area owns once all are built is a fault of the page (a misspelt name).
    get: function (key) {
      if (!owners[key] && allBuilt) throw new Error('no shared value ' + key);
      return values[key];
    },
    on: function (key, listener) { (listeners[key] = listeners[key] || []).push(listener); }
  };
  function own(area, key, initial) {
    if (owners[key] && owners[key] !== area) throw new Error(key + ' is owned by ' + owners[key]);
    owners[key] = area;
    values[key] = initial;
  }
  function set(area, key, value) {
    if (owners[key] !== area) throw new Error(area + ' does not own ' + key);
    if (values[key] === value) return;
    values[key] = value;
    (listeners[key] || []).forEach(function (listener) { listener(value); });
  }

  // ---- Areas ----
  // Each area file declares itself: page.area(name, needs, build). build(area) runs once the
  // areas it names in `needs` are built, whatever the order of the script tags, and returns
  // what it offers the others. Its handle:
  //   area.use(name)               what the area `name` (one of `needs`) offers
  //   area.owns(key, initial)      a shared value this area writes
  //   area.set(key, value)         writes an owned value (another area's is refused)
  //   area.get(key), area.on(key, listener)   reads and follows any shared value
  var declared = {}, built = {}, building = {};
  page.area = function (name, needs, build) {
    if (declared[name]) throw new Error('area ' + name + ' is declared twice');
    declared[name] = {needs: needs, build: build};
  };
  function buildArea(name, neededBy) {
    if (built[name]) return built[name];
    var entry = declared[name];
    if (!entry) throw new Error('no area ' + name + (neededBy ? ', which ' + neededBy + ' needs' : ''));
    if (building[name]) throw new Error('the areas ' + name + ' and ' + neededBy + ' need each other');
    building[name] = true;
    entry.needs.forEach(function (need) { buildArea(need, name); });
    var handle = {
      use: function (other) {
        if (entry.needs.indexOf(other) < 0) throw new Error(name + ' does not name ' + other + ' among its needs');
        return built[other];
      },
      owns: function (key, initial) { own(name, key, initial); },
      set: function (key, value) { set(name, key, value); },
      get: shared.get,
      on: shared.on
    };
    built[name] = entry.build(handle) || {};
    return built[name];
  }
  // The area scripts come after this one; all of them have run when the document is parsed.
  // Once every area is built, the start work of all of them runs (page.onStart).
  document.addEventListener('DOMContentLoaded', function () {
    Object.keys(declared).forEach(function (name) {
      try {
        buildArea(name);
      } catch (e) {
        document.body.setAttribute('data-area-failed', name);
        throw e;
      }
    });
    allBuilt = true;
    page.start();
  });

  // Short notes over the 3D view that go by themselves; `kind` "refusal" marks a failure,
  // "warning" work done with something missing; both stay longer. The time is the page's
  // own, nothing waits on it.
  page.toast = function (text, kind, what) {
    var box = document.createElement('div');
    box.className = 'toast' + (kind ? ' ' + kind : '');
    box.setAttribute('role', kind === 'refusal' ? 'alert' : 'status');
    if (what) {
      var head = document.createElement('span');
      head.className = 'what';
      head.textContent = what;
      box.appendChild(head);
    }
    box.appendChild(document.createTextNode(String(text)));
    $('toasts').appendChild(box);
    while ($('toasts').children.length > 3) $('toasts').removeChild($('toasts').firstChild);
    setTimeout(function () { if (box.parentNode) box.parentNode.removeChild(box); }, kind === 'refusal' || kind === 'warning' ? 9000 : 4000);
    return box;
  };

  // One place for failures: the reason in words (zq.reason) in the bar and as a note over the
  // view; also exposed as data for tests.
  page.fail = function (what, error) {
    // A text is a reason the page found itself (already in words); anything else is a failed
    // request or a fault of the page.
    var reason = typeof error === 'string' ? error : zq.reason(error);
    zq.show($('message'), t(what) + ': ' + reason);
    page.toast(reason, 'refusal', t(what));
    document.body.setAttribute('data-last-failure', what);
    document.body.setAttribute('data-last-reason', reason);
  };
  // A status in the bar: the key's text in the page's language, and again in each new one,
  // followed by `rest` (a number, a mark) as it is; no key clears it.
  page.note = function (key, rest) {
    zq.show($('message'), '');
    zq.showWords($('status'), function () { return key ? t(key) + (rest || '') : ''; });
  };

  // An in-page question with its answers: `buttons` is a list of [name, translated label,
  // work]; any answer closes it, Escape too. The earlier question, if any, is replaced.
  var noticeFocus = null;
  page.ask = function (text, buttons) {
    var box = $('notice'), row = $('notice-buttons');
    zq.show($('notice-text'), text);
    row.textContent = '';
    buttons.forEach(function (entry, index) {
      var button = document.createElement('button');
      button.textContent = entry[1];
      button.setAttribute('data-answer', entry[0]);
      button.addEventListener('click', function () {
        page.closeNotice();
        if (entry[2]) entry[2]();
      });
      row.appendChild(button);
      if (index === 0) setTimeout(function () { button.focus(); }, 0);
    });
    noticeFocus = document.activeElement;
    $('notice-wait').hidden = true;
    $('notice-shade').hidden = false;
    box.hidden = false;
    page.block();
  };
  // A key or click meant for the window behind the open question: the question says it waits
  // for an answer and takes the focus.
  page.noticeWaits = function () {
    $('notice-wait').hidden = false;
    var first = $('notice-buttons').querySelector('button');
    if (first) first.focus();
  };
  document.addEventListener('click', function (event) {
    if (event.target && event.target.id === 'notice-shade') page.noticeWaits();
  });
  page.closeNotice = function () {
    $('notice').hidden = true;
    $('notice-shade').hidden = true;
    page.block();
    if (noticeFocus && noticeFocus.focus) noticeFocus.focus();
  };

  // Long work: the spinner with what is going on, until `busy(null)`.
  page.busy = function (text) {
    $('popup').hidden = text === null;
    if (text !== null) zq.show($('popup-text'), text || t('Loading'));
  };
  // Runs one request; the control is disabled while it is out so it is not sent twice.
  page.act = function (button, what, promise) {
    if (button) button.disabled = true;
    return promise.then(function (result) {
      if (button) button.disabled = false;
      zq.show($('message'), '');
      return result;
    }, function (error) {
      if (button) button.disabled = false;
      page.fail(what, error);
      throw error;
    });
  };
  // Marks a refused input; false when `value` is null.
  page.checked = function (id, value, what) {
    if (value === null) {
      page.fail(what, t('Not a number in range'));
      $(id).classList.add('invalid');
      return false;
    }
    $(id).classList.remove('invalid');
    return true;
  };

  // A field marked as refused is unmarked once it is edited again.
  document.addEventListener('input', function (event) {
    if (event.target && event.target.classList) event.target.classList.remove('invalid');
  });

  // The parts of the window the page covers take no mouse input in the 3D view; an area adds
  // its panel here, and the regions are sent again when the window's size changes.
  var blocks = [];
  page.covers = function (id) { blocks.push(id); };
  page.block = function () {
    blocks.forEach(function (id, index) { if ($(id)) zq.block(index, $(id)); });
  };
  window.addEventListener('resize', page.block);

  // Work of the areas at the start: `onStart` runs at once when the frame starts,
  // `beforeReady` (a promise each) before the page tells the program it has loaded, and
  // `onLanguage` whenever the page's language is set, the first time included.
  function hooks() {
    var list = [];
    var add = function (work) { list.push(work); };
    add.list = list;
    return add;
  }
  page.onStart = hooks();
  page.beforeReady = hooks();
  page.onLanguage = hooks();
  page.start = function () { page.onStart.list.forEach(function (work) { work(); }); };
  page.ready = function () {
    return Promise.all(page.beforeReady.list.map(function (work) { return work(); }));
  };
  page.languageChanged = function () { page.onLanguage.list.forEach(function (work) { work(); }); };
})();
