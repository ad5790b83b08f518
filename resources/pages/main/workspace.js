// The main page's frame, loaded after its areas: the top bar, long work and the load notices,
// the program's calls that no area needs, the keys typed on the page and the start.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act, ignore = page.ignore;

  zq.page.area('workspace', ['sheets', 'settings'], function (area) {
    var sheets = area.use('sheets'), settings = area.use('settings');

    // ---- Long work ----
    function loading(shown) { return function () { page.busy(shown ? '' : null); }; }
    zq.listen('SYNC.showLoading', loading(true));
    zq.listen('SYNC.hideLoading', loading(false));
    zq.listen('Popup.loading', loading(true));
    zq.listen('Popup.Close', loading(false));
    zq.listen('SYNC.lockAll', function (flag) { document.body.classList.toggle('locked', flag === '1'); });

    // A model file being read: its name and size while it lasts.
    function megabytes(bytes) {
      var n = Number(bytes) || 0;
      return n >= 1048576 ? ' (' + (n / 1048576).toFixed(1) + ' MB)' : '';
    }
    zq.listen('SYNC.modelLoading', function (flag, name, bytes) {
      if (flag === '1') {
        page.busy(t('Loading model') + ' ' + name + megabytes(bytes));
        document.body.setAttribute('data-model-loading', name);
        document.body.setAttribute('data-loaded-notice', name);
      } else {
        page.busy(null);
        document.body.removeAttribute('data-model-loading');
      }
    });
    // A model larger than the printer: say so and offer the scale that fits.
    zq.listen('SYNC.modelTooLarge', function (id, scale, size) {
      var factor = zq.check.number(scale, 0.0001, 1);
      document.body.setAttribute('data-too-large', String(id));
      var text = t('This model is larger than the printer can print:') + ' ' + size + ' mm.';
      if (factor === null) {
        page.ask(text, [['keep', t('Keep its size'), null]]);
        return;
      }
      page.ask(text + ' ' + t('Scale it down to fit?') + ' (× ' + factor + ')', [
        ['scale', t('Scale down to fit'), function () {
          act(null, 'Scale (factor)', zq.api.async_zoom({nAxis: '3', fZoom: factor}))
            .then(function () { page.toast(t('The model was scaled down to fit the printer.')); }, ignore);
        }],
        ['keep', t('Keep its size'), null]
      ]);
    });

    // A file that ends early gives the model of what it holds: say what is missing. The
    // note stays in the bar after the toast has gone.
    function incomplete(kind) {
      switch (kind) {
        case 'facets': return t('The file ends after {read} of {total} facets.');
        case 'faces': return t('The file ends after {read} of {total} faces.');
        case 'facetCut': return t('The file ends inside a facet, after {read} whole facets.');
        case 'solidOpen': return t('The file ends after {read} facets, before the end of the solid.');
        default: return t('The file ends early.');
      }
    }
    // Counts grouped as the page's language writes them ("3,004", "3.004", "3 004").
    var LOCALES = {jp: 'ja', kr: 'ko', tw: 'zh-TW', zh: 'zh-CN'};
    function count(text) {
      var n = Number(text);
      if (text === '' || !isFinite(n) || n < 0) return '?';
      return Math.floor(n).toLocaleString(LOCALES[zq.language()] || zq.language());
    }
    zq.listen('SYNC.modelIncomplete', function (name, kind, read, total) {
      var text = incomplete(kind).replace('{read}', count(read)).replace('{total}', count(total));
      var line = t('Incomplete file') + ' ' + name + ': ' + text;
      zq.show($('message'), line);
      page.toast(text, 'warning', t('Incomplete file') + ' ' + name);
      document.body.setAttribute('data-model-incomplete', line);
    });

    // Calls the program makes that this page has nothing to show for.
    ['SYNC.closeLeftButton', 'SYNC.axisLightOn', 'SYNC.axisLightOff', 'SYNC.Login',
     'SYNC.webToModel', 'SYNC.gotoZQ', 'UpDialog.setting'].forEach(function (name) { zq.listen(name, ignore); });

    // ---- The top bar ----
    on('save', function () {
      act($('save'), 'Save', zq.api.async_save_stl().then(function (result) {
        page.busy(null);
        page.toast(t('Saved'));
        return result;
      }, function (error) {
        page.busy(null);
        throw error;
      })).catch(ignore);
      // The save panel is the program's: once it has been answered the file is written.
      page.busy(t('Saving'));
    });
    // The printer in use as the printers area shows it; the material as the program has it.
    function showMaterial() {
      return zq.api.async_material_get_type().then(function (list) {
        var current = (Array.isArray(list) ? list : []).filter(function (m) { return m && m.Select === '1'; })[0];
        zq.show($('bar-material'), current ? current.Name : '-');
      }, function () { zq.show($('bar-material'), '-'); });
    }
    function showPrinter() { zq.show($('bar-printer'), $('current-printer').textContent); }
    new MutationObserver(function () {
      showPrinter();
      showMaterial();
    }).observe($('current-printer'), {childList: true, characterData: true, subtree: true});

    // ---- Keys typed on the page move the camera or the selected models ----
    var names = {ArrowRight: 'Right_Button_Down', ArrowLeft: 'Left_Button_Down', ArrowDown: 'Down_Button_Down',
                 ArrowUp: 'Up_Button_Down', Delete: 'Delete_Down', Backspace: 'Delete_Down'};
    function typing(target) {
      var tag = target && target.tagName;
      if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
      if (tag !== 'INPUT') return !!(target && target.isContentEditable);
      // A range or a check box takes the arrows itself as well.
      return true;
    }
    function dialogOpen() { return !$('preferences').hidden || !$('notice').hidden || sheets.sheetOpen(); }
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape') {
        if (!$('notice').hidden) page.closeNotice();
        else if (!$('preferences').hidden) settings.closePreferences();
        else if (sheets.sheetOpen()) sheets.closeSheet();
        return;
      }
      // The open question takes every key but those that answer it (Tab, Enter, Space) and
      // says so, rather than leaving Delete or Ctrl+O to do nothing without a word.
      if (!$('notice').hidden) {
        if (['Tab', 'Enter', ' ', 'Shift', 'Control', 'Alt', 'Meta'].indexOf(event.key) < 0) {
          event.preventDefault();
          page.noticeWaits();
        }
        return;
      }
      // Only the plain chords: Ctrl+Shift+Z is redo elsewhere, and there is no redo to give.
      var command = (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;
      if (command && !typing(event.target) && !dialogOpen()) {
        var button = {o: 'open', s: 'save', z: 'undo'}[String(event.key).toLowerCase()];
        if (button) {
          event.preventDefault();
          if (!$(button).disabled) $(button).click();
          return;
        }
      }
      if (!window.Application || typing(event.target) || dialogOpen()) return;
      if (event.key === 'Shift') return Application.KeyDownOC('Shift_Down');
      if (event.key === 'Control' || event.key === 'Meta') return Application.KeyDownOC('Command_Down');
      var name = names[event.key];
      if (!name) return;
      if (event.shiftKey && name.indexOf('_Button_Down') > 0) name = 'Shift_' + name;
      Application.KeyDownOC(name);
      event.preventDefault();
    });
    document.addEventListener('keyup', function (event) {
      if (!window.Application) return;
      if (event.key === 'Shift') Application.KeyUPOC('Shift_UP');
      if (event.key === 'Control' || event.key === 'Meta') Application.KeyUPOC('Command_UP');
    });
    // ---- Start ----
    page.covers('bar');
    page.covers('hint');
    page.covers('notice');
    page.covers('notice-shade');
    page.block();
    page.onStart(function () {
      zq.api.async_get_language().then(function (result) {
        var code = result && result.language ? result.language : 'en';
        $('language').value = code;
        return zq.useLanguage(code);
      }, function () { return zq.useLanguage('en'); }).then(function () {
        page.block();
        page.languageChanged();
        return page.ready();
      }).then(function () {
        showPrinter();
        showMaterial();
        // The program applies the stored theme here and raises "Color.change".
        return zq.api.async_web_load_finished();
      }).then(function () {
        document.body.setAttribute('data-ready', '1');
      }, ignore);
    });
    return {};
  });
})();
