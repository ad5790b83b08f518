// Injected into the main page by the workspace window test only (never part of the package):
// works the page's frame the way a user does and reports each step through the page title
// ("title ws:<step> ..."; "probe:<tag>" makes the program report its scene, "shot:empty" takes
// a screenshot). The test puts its choice in front of this script as `var STEP = {...};`.
(function () {
  'use strict';
  var step = window.STEP || {};
  function $(id) { return document.getElementById(id); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  // Each title is its own report line: give the program a moment to see every change.
  function title(text) {
    document.title = text;
    return pause(150);
  }
  // Polls a condition of the page every 50 ms; rejects with the step's name after `ms`.
  function until(name, condition, ms) {
    var deadline = Date.now() + (ms || 30000);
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
  function click(element) {
    var target = typeof element === 'string' ? $(element) : element;
    target.dispatchEvent(new MouseEvent('click', {bubbles: true}));
  }
  function models(n) { return function () { return $('model-info').getAttribute('data-count') === String(n); }; }
  function theme() { return document.body.getAttribute('data-theme') + ' ' + document.body.className; }
  function toasts() {
    return Array.prototype.map.call($('toasts').children, function (box) { return box.textContent; }).join('|');
  }
  function recentPaths() {
    return Array.prototype.map.call($('recent-list').querySelectorAll('button[data-path]'), function (b) {
      return b.getAttribute('data-path');
    });
  }

  var steps = {
    // The theme picked in the preferences: the page follows the program's "Color.change".
    theme: function () {
      return title('ws:theme-start ' + theme()).then(function () {
        document.title = 'shot:empty';
        return pause(3000);
      }).then(function () {
        click('preferences-open');
        return until('preferences', function () { return !$('preferences').hidden; });
      }).then(function () {
        $('theme').value = 'color-two';
        $('theme').dispatchEvent(new Event('change', {bubbles: true}));
        return until('light', function () { return document.body.classList.contains('theme-light'); });
      }).then(function () {
        document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));
        return until('closed', function () { return $('preferences').hidden; });
      }).then(function () {
        return title('ws:theme-set ' + theme() + ' ' + $('theme').value);
      });
    },
    // After a restart: the theme the program applied at the start, and a screenshot.
    themeAgain: function () {
      return title('ws:theme-start ' + theme()).then(function () {
        document.title = 'shot:empty';
        return pause(3000);
      });
    },
    // Models opened, then after a restart listed and opened again from the list.
    recentFirst: function () {
      return until('opened', models(step.count)).then(function () {
        return until('listed', function () { return recentPaths().length >= step.count; });
      }).then(function () {
        return title('ws:recent-first ' + recentPaths().join('|'));
      });
    },
    recentAgain: function () {
      return until('listed', function () { return recentPaths().length > 0; }).then(function () {
        return title('ws:recent-listed ' + recentPaths().join('|'));
      }).then(function () {
        click($('recent-list').querySelector('button[data-path]'));
        return until('reopened', models(1));
      }).then(function () {
        return title('probe:reopened');
      });
    },
    // Slicing an empty plate: the reason in words, in the bar and as a note.
    refused: function () {
      click('slice');
      return until('refused', function () { return document.body.getAttribute('data-last-failure') === 'Slice'; })
        .then(function () {
          return title('ws:refused ' + document.body.getAttribute('data-last-reason') + '|' + toasts() + '|' +
                       $('message').textContent);
        });
    },
    // A model far larger than the printer: the loading notice, the question, the scale.
    large: function () {
      return until('asked', function () { return !$('notice').hidden; }).then(function () {
        return title('ws:too-large ' + document.body.getAttribute('data-loaded-notice') + '|' +
                     $('notice-text').textContent);
      }).then(function () {
        return title('probe:large');
      }).then(function () {
        click($('notice-buttons').querySelector('[data-answer="scale"]'));
        return until('scaled', function () { return toasts().indexOf(zq.t('The model was scaled down to fit the printer.')) >= 0; });
      }).then(function () {
        return title('probe:scaled');
      });
    }
  };

  until('ready', function () { return document.body.getAttribute('data-ready') === '1'; }).then(function () {
    return steps[step.name]();
  }).then(function () {
    document.title = 'ws:done';
  }, function (error) {
    document.title = 'ws:failed ' + error.message + ' | ' + $('message').textContent;
  });
})();
