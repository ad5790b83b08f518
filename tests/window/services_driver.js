// Injected by the shipped-services window test: reports the page's service list once the page
// is ready, then one more request round trip to show the program still answers.
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  (function poll() {
    var list = $('service-list');
    if (document.body.getAttribute('data-ready') !== '1' || !list || list.children.length !== 4) {
      setTimeout(poll, 100);
      return;
    }
    var items = Array.prototype.map.call(list.children, function (item) {
      return item.getAttribute('data-service') + '=' + item.getAttribute('data-available') + ' ' + item.textContent;
    });
    document.title = 'services:' + items.join('|');
    setTimeout(function () {
      window.zq.request('async_get_language', {}).then(function (result) {
        document.title = 'responsive:' + result.language;
      }, function (code) {
        document.title = 'responsive:failed ' + code;
      });
    }, 500);
  })();
})();
