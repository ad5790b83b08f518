// The model store's sheet: the lists by category, page by page; a model's details with its
// sub-models to download, stop, open and delete; the local library; publishing the scene's
// models with their pictures and sub-models. Where this installation has no store address,
// every pane says so and nothing is requested.
zq.page.area('store', ['sheets'], function (area) {
  'use strict';
  var page = zq.page, t = zq.t;
  var sheets = area.use('sheets');
  var PAGE_SIZE = 12;

  // ---- The rows' repeated shapes: every text is a key or a reply text set as text ----
  function btn(key, work) {
    return zq.el('button', {type: 'button', 'class': 'tool', t: key, on: {click: work}});
  }
  function cell(className, text) { return zq.el('span', {'class': className, text: text}); }
  // A pane's markup is in the page (a template of index.html), in the page's language.
  var panes = [];
  function pane(id, key, shown) {
    var section = sheets.sheetPane('store', id, key, shown);
    section.appendChild(document.getElementById(id + '-markup').content.cloneNode(true));
    zq.translate(section);
    panes.push(section);
    return section;
  }
  function q(section, selector) { return section.querySelector(selector); }
  function say(element, text, kind) {
    zq.show(element, text);
    element.setAttribute('data-kind', kind || 'note');
  }
  function failure(element, error) { say(element, zq.reason(error), 'failure'); }

  // ---- Whether the store is set up in this installation ----
  var configured = null;
  function storeConfigured() {
    if (configured !== null) return Promise.resolve(configured);
    return zq.api.async_get_service_state().then(function (state) {
      configured = !!state && state.store === '1';
      return configured;
    }, function () { return false; });
  }
  function showAvailability(ready) {
    panes.forEach(function (section) {
      section.setAttribute('data-available', ready ? '1' : '0');
      q(section, '.store-unavailable').hidden = ready;
      q(section, '.store-body').hidden = !ready;
    });
  }
  // Runs `work` when the store can be reached; otherwise the panes say why not.
  function whenReady(work) {
    return storeConfigured().then(function (ready) {
      showAvailability(ready);
      if (ready) work();
    });
  }

  var user = '';
  zq.listen('SYNC.Login', function (userId) { user = String(userId || ''); });

  // ---- Browsing ----
  var browse = pane('store-browse', 'Browse', function () { whenReady(startBrowsing); });

  var list = {type: '1', category: '0', page: 1, pages: 0, stop: null, running: null};
  var browseMessage = q(browse, '#store-browse-message');

  // The category `id`; `label` is its text ({t: key} or the store's own {text: name}).
  function categoryButton(id, label) {
    return zq.el('button', Object.assign({type: 'button', 'class': 'tool store-category', 'data-category': id,
                                          'aria-pressed': String(id === list.category), on: {click: function () {
      list.category = id;
      list.page = 1;
      markCategory();
      loadList();
    }}}, label));
  }
  function markCategory() {
    Array.prototype.forEach.call(browse.querySelectorAll('.store-category'), function (element) {
      element.setAttribute('aria-pressed', String(element.getAttribute('data-category') === list.category));
    });
  }
  var categories = null;
  function loadCategories() {
    return zq.api.async_model_get_category().then(function (result) {
      categories = Array.isArray(result) ? result : [];
      var box = q(browse, '#store-categories');
      box.textContent = '';
      box.appendChild(categoryButton('0', {t: 'All'}));
      categories.forEach(function (entry) {
        if (!entry || !/^\d+$/.test(String(entry.id))) return;
        box.appendChild(categoryButton(String(entry.id), {text: String(entry.name || entry.id)}));
      });
      box.setAttribute('data-count', String(categories.length));
      fillCategoryChoice();
    }, function (error) { failure(browseMessage, error); });
  }

  // A running list ends (the program answers its cancel once the list has stopped) before
  // the next one starts: the program runs one at a time.
  function stopList() {
    if (!list.running) return Promise.resolve();
    return zq.api.async_cancel_model_list().catch(page.ignore).then(function () { return list.running; });
  }
  function card(model) {
    var picture = zq.el('span', {'class': 'store-card-picture'});
    // mImage is "" until the program has the picture in its cache; a later reply brings it.
    zq.showPicture(picture, zq.decodeText(model.mImage || ''), 'Model picture');
    var open = zq.el('button', {type: 'button', 'class': 'store-card-open',
                                on: {click: function () { openDetail(String(model.mId)); }}},
                     [picture, cell('store-card-name', String(model.mName || model.mId))]);
    return zq.el('li', {'class': 'store-card', 'data-model': String(model.mId)},
                 [open, model.mCount !== undefined ? cell('store-card-count', String(model.mCount)) : null]);
  }
  function showPage(result) {
    var grid = q(browse, '#store-grid');
    grid.textContent = '';
    var models = result && Array.isArray(result.models) ? result.models : [];
    models.forEach(function (model) {
      if (model && /^\d+$/.test(String(model.mId))) grid.appendChild(card(model));
    });
    list.pages = Math.max(0, parseInt(result && result.pageTotal, 10) || 0);
    zq.show(q(browse, '#store-page-text'), t('Page') + ' ' + list.page + ' / ' + Math.max(list.pages, 1));
    q(browse, '#store-prev').disabled = list.page <= 1;
    q(browse, '#store-next').disabled = list.page >= list.pages;
    grid.setAttribute('data-page', String(list.page));
    grid.setAttribute('data-category', list.category);
    grid.setAttribute('data-count', String(grid.children.length));
    if (!grid.children.length) say(browseMessage, t('No models on this page'));
  }
  function loadList() {
    return stopList().then(function () {
      say(browseMessage, t('Loading...'));
      var grid = q(browse, '#store-grid');
      grid.setAttribute('data-state', 'loading');
      list.running = new Promise(function (done) {
        var first = true;
        list.stop = zq.api.async_model_get_list.subscribe({
          listType: list.type, freeType: q(browse, '#store-free').checked ? 'free' : '',
          categoryType: list.category, pageIndex: String(list.page), modelSize: String(PAGE_SIZE)
        }, function (result) {
          if (first) say(browseMessage, '');
          first = false;
          showPage(result);
        }, function (code, result) {
          // The list's end: errcode "0" when it ended normally or was stopped.
          list.running = null;
          list.stop = null;
          grid.setAttribute('data-state', result && result.errcode === '0' ? 'done' : 'failed');
          if (!(result && result.errcode === '0')) {
            grid.textContent = '';
            grid.setAttribute('data-count', '0');
            say(browseMessage, t('The store did not answer. Try again later.'), 'failure');
          }
          done();
        });
      });
    });
  }
  q(browse, '#store-prev').addEventListener('click', function () {
    if (list.page > 1) { list.page -= 1; loadList(); }
  });
  q(browse, '#store-next').addEventListener('click', function () {
    if (list.page < list.pages) { list.page += 1; loadList(); }
  });
  q(browse, '#store-list-type').addEventListener('change', function (event) {
    list.type = event.target.value;
    list.page = 1;
    loadList();
  });
  q(browse, '#store-free').addEventListener('change', function () { list.page = 1; loadList(); });

  function showPoints() {
    if (!user) return;
    zq.api.async_user_get_point({userId: user}).then(function (result) {
      zq.show(q(browse, '#store-points'), t('Points') + ': ' + String(result && result.point));
    }, page.ignore);
  }
  var started = false;
  function startBrowsing() {
    showPoints();
    if (started) return;
    started = true;
    loadCategories().then(loadList);
  }

  // ---- A model's details and its sub-models ----
  var detail = {id: '', subIds: [], stop: null, rows: {}, pictureWanted: false, asking: false};
  function rowsOf(markup) {
    // The program's row markup is read as data in an inert document, never shown as markup.
    var doc = new DOMParser().parseFromString('<body>' + String(markup || '') + '</body>', 'text/html');
    return Array.prototype.map.call(doc.querySelectorAll('ul.details_name_item'), function (row) {
      var open = row.querySelector('.name_item_opration'), load = row.querySelector('.name_item_integral');
      var progress = load && load.querySelector('span');
      var state = load ? load.getAttribute('load') : '';
      if (row.querySelector('.name_item_failed')) state = 'failed';
      else if (row.querySelector('.name_item_preparing')) state = 'preparing';
      return {
        id: row.getAttribute('subid') || '',
        name: (row.querySelector('.name_item_name') || {}).textContent || '',
        size: (row.querySelector('.name_item_size') || {}).textContent || '',
        path: open && open.getAttribute('openmodel') === 'canopen' ? open.getAttribute('path') || '' : '',
        state: state,
        progress: progress ? progress.textContent : ''
      };
    });
  }
  var STATES = {canload: 'available', cancelload: 'downloading', 'delete': 'downloaded', failed: 'failed', preparing: 'preparing'};
  function subModelRow(row) {
    var item = zq.el('li', {'class': 'store-row', 'data-sub': row.id, 'data-state': STATES[row.state] || 'waiting'},
                     [cell('store-row-name', row.name), cell('store-row-size', row.size)]);
    var status = cell('store-row-status');
    var ids = {mId: detail.id, subId: [row.id]};
    if (row.state === 'canload') {
      item.appendChild(btn('Download', function () { download(ids); }));
    } else if (row.state === 'cancelload') {
      zq.show(status, row.progress);
      item.appendChild(btn('Stop', function () {
        zq.api.async_model_download_cancel(ids).catch(function (error) { failure(browseMessage, error); });
      }));
    } else if (row.state === 'delete') {
      item.appendChild(btn('Open', function () { openInScene(row.path, browseMessage); }));
      item.appendChild(btn('Delete', function () {
        zq.api.async_model_delete_submodel(ids).catch(function (error) { failure(browseMessage, error); });
      }));
    } else if (row.state === 'failed') {
      zq.show(status, t('The download failed. Nothing was kept.'));
      item.appendChild(btn('Try again', function () { download(ids); }));
    } else if (row.state === 'preparing') {
      zq.show(status, t('The store is still preparing this model.'));
    } else {
      zq.show(status, t('Waiting...'));
    }
    item.insertBefore(status, item.children[2] || null);
    return item;
  }
  function download(ids) {
    zq.api.async_model_download(ids).catch(function (error) { failure(browseMessage, error); });
  }
  function showSubModels(result) {
    var box = q(browse, '#store-sub-models');
    box.textContent = '';
    rowsOf(result && result.html).forEach(function (row) { box.appendChild(subModelRow(row)); });
    askDetailPictureAgain();
    box.setAttribute('data-count', String(box.children.length));
    q(browse, '#store-download-all').disabled = !(result && result.download_all === '1');
    publishRows(result && result.submodel_publish);
  }
  function stopDetail() {
    if (!detail.stop) return;
    detail.stop();
    detail.stop = null;
    zq.api.cancel_async_model_refresh_submodel_list().catch(page.ignore);
  }
  function watchSubModels() {
    stopDetail();
    detail.stop = zq.api.async_model_refresh_submodel_list.subscribe({mId: detail.id, subId: detail.subIds},
                               showSubModels, page.ignore);
  }
  // The first of the model's pictures the program has in its cache ("" for one not yet there).
  function detailPicture(info) {
    var thumbs = info && Array.isArray(info.thumbs) ? info.thumbs : [];
    for (var i = 0; i < thumbs.length; i++) {
      var thumb = thumbs[i] || {};
      var path = zq.decodeText(thumb.originImg || thumb.thumbImg || '');
      if (path) return path;
    }
    return '';
  }
  // A picture the program is still fetching is asked for again with the next sub-model
  // refresh, until it is there.
  function showDetailPicture(info) {
    var path = detailPicture(info);
    detail.pictureWanted = !path && !!(info && Array.isArray(info.thumbs) && info.thumbs.length);
    zq.showPicture(q(browse, '#store-detail-picture'), path, 'Model picture');
  }
  function askDetailPictureAgain() {
    if (!detail.pictureWanted || detail.asking) return;
    var id = detail.id;
    detail.asking = true;
    zq.api.async_model_get_info({mId: id}).then(function (info) {
      detail.asking = false;
      if (detail.id === id && !q(browse, '#store-detail').hidden) showDetailPicture(info);
    }, function () { detail.asking = false; });
  }
  function openDetail(id) {
    stopList();
    q(browse, '#store-list-view').hidden = true;
    q(browse, '#store-categories').hidden = true;
    var box = q(browse, '#store-detail');
    box.hidden = false;
    box.setAttribute('data-model', id);
    box.setAttribute('data-state', 'loading');
    q(browse, '#store-sub-models').textContent = '';
    zq.show(q(browse, '#store-detail-name'), '');
    zq.showPicture(q(browse, '#store-detail-picture'), '', 'Model picture');
    detail.pictureWanted = false;
    detail.id = id;
    zq.api.async_model_get_info({mId: id}).then(function (info) {
      var stls = info && Array.isArray(info.stls) ? info.stls : [];
      detail.subIds = stls.map(function (stl) { return String(stl && stl.modelId); })
        .filter(function (sub) { return /^\d+$/.test(sub); });
      zq.show(q(browse, '#store-detail-name'), String(info && (info.Name || info.mId) || id));
      showDetailPicture(info);
      box.setAttribute('data-state', 'shown');
      watchSubModels();
    }, function (error) {
      box.setAttribute('data-state', 'failed');
      failure(browseMessage, error);
    });
  }
  function closeDetail() {
    stopDetail();
    q(browse, '#store-detail').hidden = true;
    q(browse, '#store-list-view').hidden = false;
    q(browse, '#store-categories').hidden = false;
    loadList();
  }
  q(browse, '#store-back').addEventListener('click', closeDetail);
  q(browse, '#store-download-all').addEventListener('click', function () {
    download({mId: detail.id, subId: detail.subIds});
  });
  q(browse, '#store-favourite').addEventListener('click', function () {
    var button = q(browse, '#store-favourite');
    zq.api.async_model_favorite({mId: detail.id}).then(function (result) {
      var added = result && result.action === 'add';
      button.setAttribute('aria-pressed', String(added));
      say(browseMessage, added ? t('Added to your favourites') : t('Removed from your favourites'));
    }, function (error) { failure(browseMessage, error); });
  });
  q(browse, '#store-publish-this').addEventListener('click', function () {
    q(publish, '#publish-model').value = detail.id;
    sheets.openSheet('store', 'store-publish');
  });

  function openInScene(path, message) {
    if (!path) return;
    zq.api.async_load_recentfile({path: path}).then(function () {
      sheets.closeSheet();
    }, function (error) { failure(message, error); });
  }

  // ---- The local library ----
  var library = pane('store-library', 'My library', function () { whenReady(loadLibrary); });
  var shelf = {page: 1, pages: 0};
  var libraryMessage = q(library, '#library-message');
  function librarySubModels(id, box) {
    zq.api.async_model_local_get_submodellist({mId: id}).then(function (result) {
      box.textContent = '';
      (result && Array.isArray(result.stls) ? result.stls : []).forEach(function (stl) {
        box.appendChild(zq.el('li', {'class': 'store-row', 'data-sub': String(stl.subId)}, [
          cell('store-row-name', String(stl.mName)),
          btn('Open', function () { openInScene(String(stl.mPath || ''), libraryMessage); }),
          btn('Delete', function () {
            zq.api.async_model_delete_submodel({mId: id, subId: [String(stl.subId)]})
              .then(loadLibrary, function (error) { failure(libraryMessage, error); });
          })
        ]));
      });
      box.setAttribute('data-count', String(box.children.length));
    }, function (error) { failure(libraryMessage, error); });
  }
  function libraryModel(model) {
    var id = String(model.mId);
    var item = zq.el('li', {'class': 'store-library-model', 'data-model': id}, cell('store-row-name', String(model.mName || id)));
    var subs = zq.el('ul', {'class': 'store-rows store-library-subs'});
    item.appendChild(btn('Show files', function () { librarySubModels(id, subs); }));
    item.appendChild(btn('Delete', function () {
      zq.api.async_model_delete({mId: [id]}).then(loadLibrary, function (error) { failure(libraryMessage, error); });
    }));
    item.appendChild(btn('Delete from the store', function () {
      page.ask(t('Delete this model from the store too? This cannot be undone.'), [
        ['delete', t('Delete from the store'), function () {
          zq.api.async_model_delete_server({mId: [id]}).then(function () {
            say(libraryMessage, t('Deleted from the store'));
            loadLibrary();
          }, function (error) { failure(libraryMessage, error); });
        }],
        ['keep', t('Keep'), page.ignore]
      ]);
    }));
    item.appendChild(subs);
    return item;
  }
  function loadLibrary() {
    return zq.api.async_model_local_get_modellist({pageIndex: String(shelf.page), modelSize: String(PAGE_SIZE)})
      .then(function (result) {
        var box = q(library, '#library-models');
        box.textContent = '';
        (result && Array.isArray(result.models) ? result.models : []).forEach(function (model) {
          if (model && /^\d+$/.test(String(model.mId))) box.appendChild(libraryModel(model));
        });
        shelf.pages = Math.max(0, parseInt(result && result.pageTotal, 10) || 0);
        zq.show(q(library, '#library-page-text'), t('Page') + ' ' + shelf.page + ' / ' + Math.max(shelf.pages, 1));
        q(library, '#library-prev').disabled = shelf.page <= 1;
        q(library, '#library-next').disabled = shelf.page >= shelf.pages;
        box.setAttribute('data-count', String(box.children.length));
        say(libraryMessage, box.children.length ? '' : t('No models downloaded yet'));
      }, function (error) { failure(libraryMessage, error); });
  }
  q(library, '#library-prev').addEventListener('click', function () {
    if (shelf.page > 1) { shelf.page -= 1; loadLibrary(); }
  });
  q(library, '#library-next').addEventListener('click', function () {
    if (shelf.page < shelf.pages) { shelf.page += 1; loadLibrary(); }
  });

  // ---- Publishing ----
  var publish = pane('store-publish', 'Publish', function () { whenReady(fillCategoryChoice); });
  var publishMessage = q(publish, '#publish-message');
  var UPLOAD_STATES = {0: 'Waiting...', 1: 'Sending', 2: 'Uploaded', 3: 'Failed or stopped'};
  var upload = {stop: null};

  function uploadRows(rows) {
    var box = q(publish, '#upload-rows');
    box.textContent = '';
    rows.forEach(function (row) {
      var state = String(row.state);
      var label = UPLOAD_STATES[state] ? t(UPLOAD_STATES[state]) : '';
      if (state === '1') label += ' ' + String(row.current) + ' / ' + String(row.total);
      var item = zq.el('li', {'class': 'store-row', 'data-index': String(row.index), 'data-state': state},
                       [cell('store-row-name', zq.decodeText(row.name)), cell('store-row-status', label)]);
      if (state === '0' || state === '1') {
        item.appendChild(btn('Stop', function () {
          zq.api.async_upload_cacel({index: String(row.index)}).catch(function (error) { failure(publishMessage, error); });
        }));
      }
      box.appendChild(item);
    });
    box.setAttribute('data-count', String(rows.length));
  }
  function leaveUpload() {
    if (!upload.stop) return Promise.resolve();
    upload.stop();
    upload.stop = null;
    q(publish, '#upload-start').disabled = true;
    q(publish, '#upload-leave').disabled = true;
    return zq.api.async_upload_exit().catch(page.ignore);
  }
  q(publish, '#upload-prepare').addEventListener('click', function () {
    leaveUpload().then(function () {
      say(publishMessage, t('Preparing the upload...'));
      upload.stop = zq.api.async_upload_enter.subscribe({}, function (result) {
        if (Array.isArray(result)) {
          uploadRows(result);
          return;
        }
        q(publish, '#upload-name').value = String(result && result.modelname || '');
        q(publish, '#upload-start').disabled = false;
        q(publish, '#upload-leave').disabled = false;
        say(publishMessage, t('Ready to upload'));
      }, function () {
        if (!upload.stop) return;
        upload.stop = null;
        q(publish, '#upload-start').disabled = true;
        say(publishMessage, t('Select the model to upload in the scene first'), 'failure');
      });
    });
  });
  q(publish, '#upload-start').addEventListener('click', function () {
    var name = zq.check.text(q(publish, '#upload-name').value.trim(), 64);
    if (!name) {
      say(publishMessage, t('Give the model a name'), 'failure');
      return;
    }
    zq.api.async_upload_start({name: name}).catch(function (error) { failure(publishMessage, error); });
  });
  q(publish, '#upload-leave').addEventListener('click', leaveUpload);

  function fillCategoryChoice() {
    var choice = q(publish, '#publish-category');
    if (!categories || choice.options.length) return;
    categories.forEach(function (entry) {
      if (!entry || !/^\d+$/.test(String(entry.id))) return;
      choice.appendChild(zq.el('option', {value: String(entry.id), text: String(entry.name || entry.id)}));
    });
  }
  function modelNumber() {
    var id = zq.check.integer(q(publish, '#publish-model').value, 1, 2147483647);
    if (id === null) say(publishMessage, t('A model number is a whole number'), 'failure');
    return id === null ? null : String(id);
  }
  function publishStep(request, params, doneKey) {
    return request(params).then(function () { say(publishMessage, t(doneKey)); },
                                function (error) { failure(publishMessage, error); });
  }
  q(publish, '#publish-go').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null) return;
    var name = zq.check.text(q(publish, '#publish-name').value.trim(), 64);
    var text = zq.check.text(q(publish, '#publish-description').value, 1000);
    if (!name || text === null) {
      say(publishMessage, t('Give the model a name'), 'failure');
      return;
    }
    publishStep(zq.api.async_model_publish, {mId: id, mName: name, categoryType: q(publish, '#publish-category').value || '0',
                                        description: text}, 'Published');
  });
  q(publish, '#publish-withdraw').addEventListener('click', function () {
    var id = modelNumber();
    if (id !== null) publishStep(zq.api.async_model_del_publish, {mId: id}, 'Withdrawn');
  });

  var pictures = [];
  function showPictures() {
    zq.show(q(publish, '#picture-count'), t('Pictures chosen') + ': ' + pictures.length);
    q(publish, '#picture-upload').disabled = !pictures.length;
  }
  q(publish, '#picture-choose').addEventListener('click', function () {
    zq.api.async_publish_select_image().then(function (result) {
      if (result && typeof result.mImage === 'string' && result.mImage) pictures.push(result.mImage);
      showPictures();
    }, page.ignore);
  });
  q(publish, '#picture-upload').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null || !pictures.length) return;
    publishStep(zq.api.async_publish_upload_image, {mId: id, mImage: pictures}, 'The pictures are being sent').then(function () {
      pictures = [];
      showPictures();
    });
  });

  // The sub-models waiting or being published come with the model's sub-model page.
  var publishing = [];
  function publishRows(markup) {
    var doc = new DOMParser().parseFromString('<body><ul>' + String(markup || '') + '</ul></body>', 'text/html');
    var box = q(publish, '#sub-rows');
    box.textContent = '';
    publishing = [];
    Array.prototype.forEach.call(doc.querySelectorAll('li.share_add_items'), function (row) {
      var id = row.getAttribute('sid') || '';
      if (!/^\d+$/.test(id)) return;
      publishing.push(id);
      var text = function (selector) { return (row.querySelector(selector) || {}).textContent || ''; };
      box.appendChild(zq.el('li', {'class': 'store-row', 'data-sub': id}, [
        cell('store-row-name', text('.add_items_name')),
        cell('store-row-size', text('.add_items_size')),
        cell('store-row-status', text('.add_items_state'))
      ]));
    });
    box.setAttribute('data-count', String(publishing.length));
  }
  // Only the open details of that model have the sub-model page to follow.
  function followSubModels(id) {
    if (detail.id === id && detail.subIds.length && !detail.stop) watchSubModels();
  }
  q(publish, '#sub-choose').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null) return;
    zq.api.async_publish_select_submodel({mId: id}).then(function () {
      say(publishMessage, t('Sub-models added'));
      followSubModels(id);
    }, function (error) { failure(publishMessage, error); });
  });
  q(publish, '#sub-publish').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null) return;
    followSubModels(id);
    publishStep(zq.api.async_publish_submodel, {mId: id}, 'The sub-models are published');
  });
  q(publish, '#sub-cancel').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null || !publishing.length) return;
    publishStep(zq.api.async_publish_submodel_cancel, {mId: id, models: publishing}, 'Cancelled');
  });
  return {};
});
