// The main page's settings area: language, units, proxy and the online services.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  $('language').addEventListener('change', function () {
    var code = $('language').value;
    act(null, 'Language', zq.request('async_set_language', {language: code}))
      .then(function () { return zq.useLanguage(code); }, ignore).then(page.languageChanged);
  });
  $('units').addEventListener('change', function () {
    act(null, 'Units', zq.request('async_ChangeModelUnit', {unit: $('units').value})).catch(ignore);
  });
  $('proxy-enable').addEventListener('change', function () {
    act(null, 'Proxy', zq.request('async_network_proxy_curl_setenbale', {enable: $('proxy-enable').checked}))
      .catch(ignore);
  });
  on('proxy-save', function () {
    var host = zq.check.host($('proxy-host').value);
    if (!checked('proxy-host', host, 'Host')) return;
    var port = zq.check.integer($('proxy-port').value, 1, 65535);
    if (!checked('proxy-port', port, 'Port')) return;
    // The page has no user field: the stored user goes back, and with it the stored password.
    var user = $('proxy-host').getAttribute('data-user') || '';
    act($('proxy-save'), 'Proxy', zq.request('async_network_proxy_curl_setproxy', {url: host, port: port, user: user, password: ''}))
      .then(function () { $('proxy-save').setAttribute('data-saved', host + ':' + port); }, ignore);
  });
  function readSettings() {
    zq.request('async_network_proxy_curl_getenbale', {}).then(function (result) {
      $('proxy-enable').checked = result && result.enable === '1';
    }, ignore);
    zq.request('async_network_proxy_curl_getproxy', {}).then(function (result) {
      if (!result) return;
      $('proxy-host').value = result.url || '';
      $('proxy-port').value = result.port || '';
      $('proxy-host').setAttribute('data-user', result.user || '');
      $('proxy-host').setAttribute('data-read', '1');
    }, ignore);
  }

  // ---- The maker's online services: unavailable where this installation has no address ----
  var SERVICES = [['cloud', 'Cloud'], ['store', 'Model store'], ['update', 'Updates'], ['feedback', 'Feedback']];
  var serviceState = null;
  function showServices() {
    var list = $('service-list');
    list.textContent = '';
    SERVICES.forEach(function (entry) {
      var available = !!serviceState && serviceState[entry[0]] === '1';
      var item = document.createElement('li');
      item.setAttribute('data-service', entry[0]);
      item.setAttribute('data-available', available ? '1' : '0');
      item.textContent = t(entry[1]) + ': ' + t(available ? 'Available' : 'Not set up in this installation');
      list.appendChild(item);
    });
  }
  function readServices() {
    return zq.request('async_get_service_state', {}).then(function (result) {
      serviceState = result || null;
      showServices();
    }, showServices);
  }

  page.onLanguage(showServices);
  page.onStart(readSettings);
  page.beforeReady(readServices);
})();
