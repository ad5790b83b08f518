// Injected by the shipped-services window test: reports the page's service list once the page
// is ready, then one more request round trip to show the program still answers.
(function () {
  'use strict';
  var $ = drive.$;
  drive.until('services', function () {
    var list = $('service-list');
    return drive.ready() && list && list.children.length === 4;
  }, Infinity).then(function () {
    var items = Array.prototype.map.call($('service-list').children, function (item) {
      return item.getAttribute('data-service') + '=' + item.getAttribute('data-available') + ' ' + item.textContent;
    });
    document.title = 'services:' + items.join('|');
    return drive.pause(500);
  }).then(function () {
    window.zq.request('async_get_language', {}).then(function (result) {
      document.title = 'responsive:' + result.language;
    }, function (code) {
      document.title = 'responsive:failed ' + code;
    });
  });
})();
