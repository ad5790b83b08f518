// Injected by the store window tests (var STORE = {road: ...} in front): works the store sheet
// as a user does and reports each step through the title ("title store:<step> ...").
(function () {
  'use strict';
  var $ = drive.$, click = drive.click, until = drive.until, step = drive.step;

  function pane(id) { return $('pane-' + id); }
  function shown(id) { return document.body.getAttribute('data-sheet') === 'store:' + id; }
  function tab(id) {
    click('tab-' + id);
    return until('tab ' + id, function () { return shown(id); });
  }
  function names() {
    return Array.prototype.map.call($('store-grid').children, function (card) {
      return card.querySelector('.store-card-name').textContent;
    }).join(',');
  }
  // The list of `category` at `page` has ended normally; its names are reported.
  function listed(category, page) {
    return until('list ' + category + '/' + page, function () {
      var grid = $('store-grid');
      return grid.getAttribute('data-state') === 'done' && grid.getAttribute('data-category') === category &&
        grid.getAttribute('data-page') === String(page) && grid.children.length > 0;
    }).then(function () { return step('store:list ' + category + ' ' + page + ' ' + names()); });
  }
  function category(id) {
    click(pane('store-browse').querySelector('.store-category[data-category="' + id + '"]'));
  }
  function row(sub) { return $('store-sub-models').querySelector('li[data-sub="' + sub + '"]'); }
  function rowIs(sub, state) {
    return until('sub-model ' + sub + ' ' + state, function () {
      var element = row(sub);
      return element && element.getAttribute('data-state') === state ? element : null;
    });
  }
  function press(element, key) {
    var found = Array.prototype.filter.call(element.querySelectorAll('button'), function (button) {
      return button.getAttribute('data-t') === key;
    })[0];
    if (!found) throw new Error('no button ' + key);
    click(found);
  }
  function status(sub) { return row(sub).querySelector('.store-row-status').textContent; }

  function openStore() {
    return until('ready', drive.ready, 60000).then(function () {
      click('store-open');
      return until('store sheet', function () { return shown('store-browse'); });
    });
  }

  function browse() {
    return openStore().then(function () {
      return until('categories', function () {
        return $('store-categories').getAttribute('data-count') === '2';
      });
    }).then(function () {
      return listed('0', 1);
    }).then(function () {
      category('1');
      return listed('1', 1);
    }).then(function () {
      click('store-next');
      return listed('1', 2);
    }).then(function () {
      category('2');
      return listed('2', 1);
    }).then(function () {
      click('store-next');
      return listed('2', 2);
    }).then(function () {
      click($('store-grid').querySelector('.store-card-open'));
      return until('details', function () {
        return $('store-detail').getAttribute('data-state') === 'shown' &&
          $('store-sub-models').getAttribute('data-count') === '2';
      });
    }).then(function () {
      return step('store:detail ' + $('store-detail').getAttribute('data-model') + ' ' +
                  $('store-detail-name').textContent);
    });
  }

  function downloadAndOpen() {
    return rowIs('1', 'available').then(function (element) {
      press(element, 'Download');
      return rowIs('2', 'available');
    }).then(function (element) {
      press(element, 'Download');
      // The second one is held by the server halfway: it shows its progress and is stopped.
      return rowIs('2', 'downloading');
    }).then(function (element) {
      return step('store:downloading ' + status('2')).then(function () { press(element, 'Stop'); });
    }).then(function () {
      return rowIs('2', 'available');
    }).then(function () {
      return step('store:stopped');
    }).then(function () {
      return rowIs('1', 'downloaded');
    }).then(function (element) {
      return step('store:downloaded').then(function () { press(element, 'Open'); });
    }).then(function () {
      return until('in the scene', drive.models(1), 60000);
    }).then(function () {
      return step('probe:opened');
    });
  }

  function library() {
    return step('store:library').then(function () {
      click('store-open');
      return tab('store-library');
    }).then(function () {
      return until('library', function () { return $('library-models').getAttribute('data-count') === '1'; });
    }).then(function () {
      var model = $('library-models').children[0];
      press(model, 'Show files');
      return until('library files', function () {
        return model.querySelector('.store-library-subs').getAttribute('data-count') === '1';
      }).then(function () {
        return step('store:library ' + model.getAttribute('data-model'));
      }).then(function () { press(model, 'Delete'); });
    }).then(function () {
      return until('library empty', function () { return $('library-models').getAttribute('data-count') === '0'; });
    }).then(function () {
      return step('store:emptied ' + $('library-message').textContent);
    });
  }

  // The server drops the first transfer halfway: the row says so in words; a retry works.
  function dropped() {
    return openStore().then(function () {
      return listed('0', 1);
    }).then(function () {
      click($('store-grid').querySelector('.store-card-open'));
      return rowIs('1', 'available');
    }).then(function (element) {
      press(element, 'Download');
      return rowIs('1', 'failed');
    }).then(function (element) {
      return step('store:broken ' + status('1'));
    }).then(function () {
      return tab('store-library');
    }).then(function () {
      return until('library', function () { return $('library-models').hasAttribute('data-count'); });
    }).then(function () {
      return step('store:library after the failure ' + $('library-models').getAttribute('data-count'));
    }).then(function () {
      return tab('store-browse');
    }).then(function () {
      press(row('1'), 'Try again');
    }).then(function () {
      return rowIs('1', 'downloaded');
    }).then(function () {
      return step('store:retried');
    });
  }

  // The scene's model goes up with its pictures; then its sub-model is added and published.
  function publish() {
    // Straight to its pane: the upload is the run's first store request.
    return until('ready', drive.ready, 60000).then(function () {
      return until('loaded and selected', function () {
        return drive.models(1)() && $('model-info').getAttribute('data-selected') === '1';
      }, 60000);
    }).then(function () {
      // The tab opens the sheet straight on its pane.
      click('tab-store-publish');
      return until('publish pane', function () { return shown('store-publish'); });
    }).then(function () {
      click('upload-prepare');
      return until('prepared', function () { return !$('upload-start').disabled; }, 60000);
    }).then(function () {
      return step('store:prepared ' + $('upload-name').value);
    }).then(function () {
      click('upload-start');
      return until('uploaded', function () {
        var rows = $('upload-rows').children;
        return rows.length === 1 && /^[23]$/.test(rows[0].getAttribute('data-state')) ? rows[0] : null;
      }, 120000);
    }).then(function (element) {
      return step('store:upload ' + element.getAttribute('data-state') + ' ' +
                  element.querySelector('.store-row-status').textContent);
    }).then(function () {
      if (!STORE.retry) return null;
      // Entered afresh, as a user would after a failure.
      click('upload-prepare');
      return until('prepared again', function () { return !$('upload-start').disabled; }, 60000).then(function () {
        click('upload-start');
        return until('uploaded again', function () {
          var rows = $('upload-rows').children;
          return rows.length && rows[rows.length - 1].getAttribute('data-state') === '2';
        }, 120000);
      }).then(function () { return step('store:upload again 2'); });
    }).then(function () {
      click('upload-leave');
      $('publish-model').value = '77';
      $('publish-name').value = 'Boat';
      $('publish-description').value = 'A small boat';
      click('publish-go');
      return until('published', function () { return $('publish-message').textContent === zq.t('Published'); });
    }).then(function () {
      click('sub-choose');
      return until('sub-model added', function () { return $('publish-message').textContent === zq.t('Sub-models added'); });
    }).then(function () {
      click('sub-publish');
      return until('sub-models published', function () {
        return $('publish-message').textContent === zq.t('The sub-models are published');
      }, 120000);
    }).then(function () {
      return step('store:sub-published');
    });
  }

  // A picture holder's state, the loaded picture's own size and its alt text.
  function pictureOf(holder) {
    var img = holder.querySelector('img');
    return holder.getAttribute('data-picture') + ' ' + (img ? img.naturalWidth + 'x' + img.naturalHeight + ' ' + img.alt : '');
  }
  function pictureShown(holder) {
    var img = holder && holder.querySelector('img');
    return holder && holder.getAttribute('data-picture') === 'shown' && img && img.naturalWidth > 0;
  }
  // The first card's picture and the details' picture, loaded from the program's cache; the
  // details stay open for the screenshot.
  function pictures() {
    return openStore().then(function () {
      return until('card picture', function () {
        return pictureShown($('store-grid').querySelector('.store-card-picture'));
      }, 60000);
    }).then(function () {
      return step('store:card-picture ' + pictureOf($('store-grid').querySelector('.store-card-picture')));
    }).then(function () {
      click($('store-grid').querySelector('.store-card-open'));
      return until('detail picture', function () { return pictureShown($('store-detail-picture')); }, 60000);
    }).then(function () {
      return step('store:detail-picture ' + pictureOf($('store-detail-picture')));
    }).then(function () {
      return $('store-detail-picture').querySelector('img').decode();
    }).then(drive.painted).then(function () {
      return step('shot:empty');
    });
  }

  // The store is not set up: the sheet says so and asks nothing.
  function unavailable() {
    return openStore().then(function () {
      return until('unavailable', function () {
        return pane('store-browse').getAttribute('data-available') === '0';
      });
    }).then(function () {
      return tab('store-library');
    }).then(function () {
      return tab('store-publish');
    }).then(function () {
      var texts = ['store-browse', 'store-library', 'store-publish'].map(function (id) {
        var note = pane(id).querySelector('.store-unavailable');
        return (note.hidden ? 'hidden ' : '') + note.textContent;
      });
      return step('store:unavailable ' + texts.join('|'));
    });
  }

  var roads = {
    browse: function () { return browse().then(downloadAndOpen).then(library); },
    dropped: dropped,
    pictures: pictures,
    publish: publish,
    unavailable: unavailable
  };
  drive.end('store', roads[STORE.road](), function () {
    return ' | ' + (($('store-browse-message') || {}).textContent || '') + ' | ' +
      (($('publish-message') || {}).textContent || '') + ' | ' + (($('library-message') || {}).textContent || '');
  });
})();
