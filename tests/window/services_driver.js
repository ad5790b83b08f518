// Injected by the shipped-services window test: reports the page's service list once the page
// is ready, what the account sheet's panes say, then one more request round trip to show the
// program still answers.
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
    // The account sheet opens all the same, each pane saying why it cannot be used here.
    drive.click('account');
    var panes = [['account-login', 'account-unavailable'], ['account-update', 'update-unavailable'],
                 ['account-privacy', 'privacy-unavailable'], ['account-feedback', 'feedback-unavailable']];
    var seen = [];
    return panes.reduce(function (done, entry) {
      return done.then(function () {
        drive.click('tab-' + entry[0]);
        return drive.until(entry[0], function () { return !$(entry[1]).hidden && $(entry[1]).textContent; });
      }).then(function () { seen.push(entry[0] + '=' + $(entry[1]).textContent); });
    }, Promise.resolve()).then(function () {
      var forms = ['login-form', 'feedback-form'].filter(function (id) { return !$(id).hidden; });
      document.title = 'unavailable:' + seen.join('|') + '|news=' + $('news-unavailable').textContent +
                       '|forms shown=' + forms.join(',') + '|check=' + ($('update-check').disabled ? 'off' : 'on');
      drive.click('sheet-account-close');
      return drive.pause(300);
    });
  }).then(function () {
    window.zq.request('async_get_language', {}).then(function (result) {
      document.title = 'responsive:' + result.language;
    }, function (code) {
      document.title = 'responsive:failed ' + code;
    });
  });
})();
