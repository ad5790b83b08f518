// Injected into the main page by the workspace window test only (never part of the package):
// works the page's frame the way a user does and reports each step through the page title
// ("title ws:<step> ..."; "probe:<tag>" makes the program report its scene, "shot:empty" takes
// a screenshot). The test puts its choice in front of this script as `var STEP = {...};`.
(function () {
  'use strict';
  var step = window.STEP || {};
  var $ = drive.$, title = drive.step, until = drive.until, click = drive.click;
  var models = drive.models;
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
      // The bar in the theme's colours on the screen before the shot.
      return title('ws:theme-start ' + theme()).then(function () {
        return drive.shot('empty');
      }).then(function () {
        click('preferences-open');
        return until('preferences', function () { return !$('preferences').hidden; });
      }).then(function () {
        drive.choose('theme', 'color-two');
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
      // The bar in the theme's colours on the screen before the shot.
      return title('ws:theme-start ' + theme()).then(function () { return drive.shot('empty'); });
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
        // Delete and Ctrl+O typed for the window behind the question: the question keeps them
        // and says that it waits for an answer.
        return drive.keys('Delete');
      }).then(function () {
        return drive.keys('ctrl+o');
      }).then(function () {
        return until('waits', function () { return !$('notice-wait').hidden; });
      }).then(function () {
        var focused = document.activeElement && document.activeElement.getAttribute('data-answer');
        return title('ws:waits ' + !$('notice').hidden + ' ' + !$('notice-shade').hidden + ' ' + focused + ' ' +
                     $('notice-wait').textContent);
      }).then(function () {
        click($('notice-buttons').querySelector('[data-answer="scale"]'));
        return until('scaled', function () { return toasts().indexOf(zq.t('The model was scaled down to fit the printer.')) >= 0; });
      }).then(function () {
        return title('probe:scaled');
      });
    }
  };

  drive.end('ws', until('ready', drive.ready).then(function () {
    return steps[step.name]();
  }));
})();
