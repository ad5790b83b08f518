// Injected by the account window test (after the helpers, with `var ROAD = {name, ...}`):
// works the account sheet as a user does and reports what the page shows in its title.
(function () {
  'use strict';
  var $ = drive.$;
  function openSheet(tab) {
    drive.click('account');
    return drive.until('sheet', function () {
      return (document.body.getAttribute('data-sheet') || '').indexOf('account:') === 0;
    }).then(function () {
      if (tab) drive.click('tab-' + tab);
      return drive.until('tab ' + tab, function () { return !tab || !$('pane-' + tab).hidden; });
    });
  }
  function accountIs(state) {
    return function () { return document.body.getAttribute('data-account') === state; };
  }
  function text(id) { return $(id).textContent; }
  // No field, attribute or text of the page holds the password once it is sent.
  function passwordShown() {
    var inputs = Array.prototype.some.call(document.querySelectorAll('input, textarea'), function (input) {
      return input.value.indexOf(ROAD.password) >= 0;
    });
    return inputs || document.documentElement.outerHTML.indexOf(ROAD.password) >= 0;
  }
  function logIn(password) {
    drive.type('login-name', 'ann_m');
    drive.type('login-password', password);
    drive.click('login-go');
  }

  var roads = {
    account: function () {
      return openSheet('account-login').then(function () {
        return drive.until('logged out', accountIs('out'));
      }).then(function () {
        drive.type('register-name', 'ann_m');
        drive.type('register-email', 'ann@example.org');
        drive.type('register-password', ROAD.password);
        drive.type('register-confirm', ROAD.password);
        drive.click('register-go');
        return drive.until('registered', function () { return text('login-state').indexOf('Registered') === 0; });
      }).then(function () {
        if (passwordShown()) throw new Error('password left in the page after registering');
        logIn(ROAD.password);
        return drive.until('logged in', function () {
          return accountIs('in')() && $('account-email').getAttribute('data-read') === '1' &&
                 $('account-devices').getAttribute('data-count') === '1';
        });
      }).then(function () {
        if (passwordShown()) throw new Error('password left in the page after the login');
        var serials = Array.prototype.map.call($('account-devices').querySelectorAll('li[data-sn]'),
                                               function (item) { return item.getAttribute('data-sn'); });
        return drive.step('account:in ' + text('account-name') + '|' + text('account-email') + '|' + serials.join(','));
      }).then(function () {
        drive.click('logout-go');
        return drive.until('logged out again', accountIs('out'));
      }).then(function () {
        return drive.step('account:out ' + document.body.getAttribute('data-account') + '|' + $('login-password').value);
      });
    },
    // Logs in with the automatic login chosen; the next start logs in by itself.
    remember: function () {
      return openSheet('account-login').then(function () {
        return drive.until('logged out', accountIs('out'));
      }).then(function () {
        $('login-keep').checked = true;
        logIn(ROAD.password);
        return drive.until('logged in', accountIs('in'));
      }).then(function () {
        return drive.step('account:in ' + text('account-name'));
      });
    },
    returning: function () {
      return openSheet('account-login').then(function () {
        return drive.until('logged in by itself', function () {
          return accountIs('in')() && $('account-email').getAttribute('data-read') === '1';
        });
      }).then(function () {
        return drive.step('account:back ' + text('account-name') + '|' + text('account-email') + '|' +
                          ($('login-keep').checked ? 'keep' : 'once'));
      });
    },
    wrong: function () {
      return openSheet('account-login').then(function () {
        return drive.until('logged out', accountIs('out'));
      }).then(function () {
        logIn(ROAD.password);
        return drive.until('refused', function () { return document.body.getAttribute('data-last-failure') === 'Log in'; });
      }).then(function () {
        return drive.step('account:refused ' + document.body.getAttribute('data-last-failure') + '|' +
                          document.body.getAttribute('data-last-reason') + '|' + document.body.getAttribute('data-account'));
      });
    },
    feedback: function () {
      var pictures = '';
      return openSheet('account-feedback').then(function () {
        return drive.until('form', function () { return !$('feedback-form').hidden; });
      }).then(function () {
        drive.click('feedback-picture');
        return drive.until('picture', function () { return $('feedback-pictures').getAttribute('data-count') === '1'; });
      }).then(function () {
        pictures = $('feedback-pictures').getAttribute('data-count');
        drive.type('feedback-subject', 'Corner lifts');
        drive.type('feedback-description', 'The first layer lifts at one corner.');
        drive.type('feedback-email', 'ann@example.org');
        drive.click('feedback-send');
        return drive.until('sent', function () { return $('feedback-state').getAttribute('data-sent') === '1'; }, 60000);
      }).then(function () {
        return drive.step('account:ticket ' + pictures + '|' + text('feedback-state'));
      });
    },
    update: function () {
      return openSheet('account-update').then(function () {
        return drive.until('version', function () { return $('update-current').getAttribute('data-version'); });
      }).then(function () {
        drive.click('update-check');
        return drive.until('checked', function () { return text('update-offer'); });
      }).then(function () {
        return drive.step('account:update ' + $('update-offer').getAttribute('data-offer') + '|' + text('update-offer'));
      });
    },
    news: function () {
      // The first entry's picture holder in a news list: loaded, with its own size and alt text.
      var holderOf = function (id) { return $(id).querySelector('.news-picture'); };
      var pictureShown = function (id) {
        var img = holderOf(id) && holderOf(id).querySelector('img');
        return holderOf(id).getAttribute('data-picture') === 'shown' && img.naturalWidth > 0;
      };
      var pictureOf = function (id) {
        var img = holderOf(id).querySelector('img');
        return holderOf(id).getAttribute('data-picture') + ' ' + img.naturalWidth + 'x' + img.naturalHeight + ' ' + img.alt;
      };
      // The lists come from the service after the start; closing the sheet reads them again.
      var polls = 0;
      return drive.until('news', function () {
        var titles = Array.prototype.map.call($('start-banners').querySelectorAll('a'), function (a) { return a.textContent; });
        if (titles.indexOf('Spring news') >= 0 && !$('start-news').hidden && pictureShown('start-banners') &&
            pictureShown('start-videos')) return true;
        if (++polls % 20 === 0) openSheet().then(function () { drive.click('sheet-account-close'); });
        return false;
      }, 60000).then(function () {
        var titles = function (id) {
          return Array.prototype.map.call($(id).querySelectorAll('a'), function (a) { return a.textContent; }).join(',');
        };
        return drive.step('account:news ' + titles('start-banners') + '|' + titles('start-videos'));
      }).then(function () {
        return drive.step('account:news-pictures ' + pictureOf('start-banners') + '|' + pictureOf('start-videos'));
      }).then(drive.painted).then(function () {
        return drive.step('shot:empty');
      });
    }
  };

  drive.end('account', drive.until('ready', drive.ready, 90000).then(function () {
    return drive.until('services', function () { return document.body.hasAttribute('data-account'); });
  }).then(roads[ROAD.name]));
})();
