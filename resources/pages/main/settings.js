// The main page's preferences: theme, language, automatic placement, the colour of new models,
// the page's own stored choices, the inch rescale of the selected model, proxy, the online
// services, recent files and what the program says about itself.
zq.page.area('settings', [], function (area) {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act;
  var checked = page.checked, ignore = page.ignore;

  // ---- The dialog ----
  var opener = null;
  function openPreferences() {
    opener = document.activeElement;
    $('preferences').hidden = false;
    // While the dialog is open the 3D view's context menu stays shut and the view leaves keys,
    // double clicks and mouse moves to the page.
    zq.api.async_open_start().catch(ignore);
    zq.api.async_setfocus_disc({set: '1'}).catch(ignore);
    readAbout();
    page.block();
    $('theme').focus();
  }
  function closePreferences() {
    if ($('preferences').hidden) return;
    $('preferences').hidden = true;
    zq.api.async_open_exit().catch(ignore);
    zq.api.async_setfocus_disc({set: '0'}).catch(ignore);
    page.block();
    if (opener && opener.focus) opener.focus();
  }
  on('preferences-open', openPreferences);
  on('preferences-close', closePreferences);
  page.covers('preferences');

  // ---- Theme: the program applies it to the 3D view and tells every page ("Color.change") ----
  var THEMES = {'color-default': 'theme-dark', 'color-one': 'theme-dark accent-blue', 'color-two': 'theme-light'};
  function showTheme(name) {
    var known = Object.prototype.hasOwnProperty.call(THEMES, name) ? name : 'color-default';
    document.body.classList.remove('theme-dark', 'theme-light', 'accent-blue');
    THEMES[known].split(' ').forEach(function (c) { document.body.classList.add(c); });
    document.body.setAttribute('data-theme', known);
    $('theme').value = known;
  }
  zq.listen('Color.change', showTheme);
  $('theme').addEventListener('change', function () {
    var name = $('theme').value;
    act(null, 'Theme', zq.api.async_set_color({color: name})).then(function () { showTheme(name); }, ignore);
  });

  $('language').addEventListener('change', function () {
    var code = $('language').value;
    act(null, 'Language', zq.api.async_set_language({language: code}))
      .then(function () { return zq.useLanguage(code); }, ignore).then(page.languageChanged);
  });

  $('autoplace').addEventListener('change', function () {
    act(null, 'Automatic placement', zq.api.async_set_autoplace({autoplace: $('autoplace').checked}))
      .catch(ignore);
  });

  // "r,g,b" of the handlers and "#rrggbb" of the colour input.
  function hexColour(text) {
    var parts = String(text).split(',').map(function (v) { return zq.check.integer(v, 0, 255); });
    if (parts.length !== 3 || parts.some(function (v) { return v === null; })) return null;
    return '#' + parts.map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('');
  }
  on('model-colour-save', function () {
    var colour = zq.check.colour($('model-colour').value);
    if (!checked('model-colour', colour, 'Colour of new models')) return;
    act($('model-colour-save'), 'Colour of new models', zq.api.async_set_model_color({color: colour}))
      .then(function () { page.toast(t('Saved')); }, ignore);
  });

  // The inch rescale acts on the selected models, so it says what it does.
  [['units-inch', 'inch'], ['units-mm', 'mm']].forEach(function (entry) {
    on(entry[0], function () {
      if (area.get('selected') === 0) {
        page.fail('Model drawn in inches', t('Select a model first.'));
        return;
      }
      act($(entry[0]), 'Model drawn in inches', zq.api.async_ChangeModelUnit({unit: entry[1]}))
        .then(function () {
          page.toast(entry[1] === 'inch' ? t('The selected model was enlarged 25.4 times.')
                                         : t('The selected model is back to its size in millimetres.'));
        }, ignore);
    });
  });

  // ---- The page's own stored choices: P0 is whether the mouse hint shows ----
  var stored = {};
  function showHint(shown) {
    $('hint').hidden = !shown;
    $('show-hint').checked = shown;
    page.block();
  }
  $('show-hint').addEventListener('change', function () {
    showHint($('show-hint').checked);
    stored.P0 = $('show-hint').checked ? '1' : '0';
    var all = {};
    for (var i = 0; i < 10; ++i) all['P' + i] = stored['P' + i] || '';
    act(null, 'Preferences', zq.api.async_web_save_params(all)).catch(ignore);
  });
  function readStored() {
    return zq.api.async_web_load_params().then(function (result) {
      stored = result || {};
      showHint(stored.P0 !== '0');
    }, ignore);
  }

  // ---- Proxy ----
  $('proxy-enable').addEventListener('change', function () {
    act(null, 'Proxy', zq.api.async_network_proxy_curl_setenbale({enable: $('proxy-enable').checked}))
      .catch(ignore);
  });
  on('proxy-save', function () {
    var host = zq.check.host($('proxy-host').value);
    if (!checked('proxy-host', host, 'Host')) return;
    var port = zq.check.integer($('proxy-port').value, 1, 65535);
    if (!checked('proxy-port', port, 'Port')) return;
    // The page has no user field: the stored user goes back, and with it the stored password.
    var user = $('proxy-host').getAttribute('data-user') || '';
    act($('proxy-save'), 'Proxy', zq.api.async_network_proxy_curl_setproxy({url: host, port: port, user: user, password: ''}))
      .then(function () { $('proxy-save').setAttribute('data-saved', host + ':' + port); }, ignore);
  });
  function readSettings() {
    zq.api.async_network_proxy_curl_getenbale().then(function (result) {
      $('proxy-enable').checked = result && result.enable === '1';
    }, ignore);
    zq.api.async_network_proxy_curl_getproxy().then(function (result) {
      if (!result) return;
      $('proxy-host').value = result.url || '';
      $('proxy-port').value = result.port || '';
      $('proxy-host').setAttribute('data-user', result.user || '');
      $('proxy-host').setAttribute('data-read', '1');
    }, ignore);
    zq.api.async_get_autoplace().then(function (result) {
      $('autoplace').checked = !result || result.autoplace !== '0';
    }, ignore);
    zq.api.async_get_model_color().then(function (result) {
      var colour = hexColour(result && result.color);
      if (colour) $('model-colour').value = colour;
    }, ignore);
  }

  // ---- The maker's online services: unavailable where this installation has no address ----
  var SERVICES = [['cloud', 'Cloud'], ['store', 'Model store'], ['update', 'Updates'], ['feedback', 'Feedback']];
  var serviceState = null;
  function available(name) { return !!serviceState && serviceState[name] === '1'; }
  function serviceAddress() { return serviceState && serviceState.cloudurl ? String(serviceState.cloudurl) : ''; }
  function showServices() {
    var list = $('service-list');
    list.textContent = '';
    SERVICES.forEach(function (entry) {
      var ready = available(entry[0]);
      list.appendChild(zq.el('li', {'data-service': entry[0], 'data-available': ready ? '1' : '0',
                                    text: t(entry[1]) + ': ' + t(ready ? 'Available' : 'Not set up in this installation')}));
    });
  }
  // Those who show something of the services hear once they are known.
  var serviceListeners = [];
  function onServices(listener) { serviceListeners.push(listener); }
  function readServices() {
    var told = function () { serviceListeners.forEach(function (listener) { listener(); }); };
    return zq.api.async_get_service_state().then(function (result) {
      serviceState = result || null;
      showServices();
      told();
    }, function () {
      showServices();
      told();
    });
  }

  // ---- Recent files ----
  function fileName(path) { return String(path).split('/').pop() || String(path); }
  function showRecent(list) {
    var box = $('recent-list');
    box.textContent = '';
    // The program sends the paths percent-encoded and takes them back as they are.
    var paths = (Array.isArray(list) ? list : []).map(function (entry) { return entry && entry.path; })
      .filter(function (path) { return typeof path === 'string' && path; }).map(zq.decodeText);
    box.setAttribute('data-count', String(paths.length));
    if (!paths.length) {
      box.appendChild(zq.el('li', {'class': 'empty', t: 'No recent files'}));
      return;
    }
    paths.forEach(function (path) {
      var button = zq.el('button', {text: fileName(path), title: path, 'data-path': path, on: {click: function () {
        act(button, 'Recent files', zq.api.async_load_recentfile({path: path})).then(function () {
          page.toast(t('Opening') + ' ' + fileName(path));
        }, readRecent);
      }}});
      box.appendChild(zq.el('li', {}, button));
    });
  }
  var recent = [];
  function readRecent() {
    return zq.api.async_get_recentfile().then(function (list) {
      recent = list;
      showRecent(list);
    }, function () { showRecent([]); });
  }
  var modelsSeen = 0;
  zq.listen('SYNC.model', function (hasModels, selected, count) {
    // A model that arrived is a recent file now.
    var n = Number(count) || 0;
    if (n > modelsSeen) readRecent();
    modelsSeen = n;
  });

  // ---- About ----
  function about(rows) {
    var list = $('about');
    list.textContent = '';
    rows.forEach(function (row) {
      list.appendChild(zq.el('dt', {text: row[0]}));
      list.appendChild(zq.el('dd', {text: row[1], 'data-about': row[2]}));
    });
  }
  function readAbout() {
    var read = function (request, member) {
      return request().then(function (r) { return r && r[member] !== undefined ? String(r[member]) : '-'; },
                            function () { return '-'; });
    };
    var release = zq.api.async_get_release_version().catch(function () { return null; });
    var word = function (r, member) { return r && r[member] ? String(r[member]) : '-'; };
    return Promise.all([release, read(zq.api.async_get_os, 'os'),
                        read(zq.api.async_getdir, 'path'), read(zq.api.async_system_get_scheme_version_path, 'path'),
                        zq.api.async_get_status().catch(function () { return null; })])
      .then(function (r) {
        var busy = r[4] ? [r[4].send_running === '1' ? t('Sending to the printer') : '',
                           r[4].layer_running === '1' ? t('Slicing') : ''].filter(Boolean).join(', ') : '';
        about([[t('Release'), word(r[0], 'release'), 'ver'], [t('Version'), word(r[0], 'version'), 'version'],
               [t('System'), r[1], 'os'], [t('Resource folder'), r[2], 'dir'],
               [t('Page set version file'), r[3], 'scheme'], [t('Busy with'), busy || t('Nothing'), 'status']]);
      });
  }

  page.onLanguage(function () {
    showServices();
    showRecent(recent);
  });
  page.onStart(readSettings);
  page.beforeReady(readServices);
  page.beforeReady(readStored);
  page.beforeReady(readRecent);

  return {openPreferences: openPreferences, closePreferences: closePreferences, serviceAvailable: available,
          serviceAddress: serviceAddress, onServices: onServices};
});
