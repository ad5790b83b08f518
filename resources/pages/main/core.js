// The main page's shared part, loaded before its areas (models, slice, printers, settings,
// workspace): what the page knows of the program's state, the one place that shows a
// failure, and the helpers every area uses to run a control's request.
(function () {
  'use strict';
  var t = zq.t;
  function $(id) { return document.getElementById(id); }

  var page = zq.page = {
    // What the page knows of the program's state.
    state: {models: 0, selected: 0, sliced: false, layers: 0, printer: null, printing: false},
    $: $,
    ignore: function () {},
    on: function (id, handler) { $(id).addEventListener('click', handler); }
  };

  // One place for failures: the message line in the bar, also exposed as data for tests.
  page.fail = function (what, error) {
    var text = t(what) + ': ' + (error && error.toString ? error.toString() : t('Failed'));
    zq.show($('message'), text);
    document.body.setAttribute('data-last-failure', what);
  };
  page.note = function (text) {
    zq.show($('message'), '');
    zq.show($('status'), text);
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
