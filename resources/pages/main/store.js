// The model store's sheet: the lists by category, page by page; a model's details with its
// sub-models to download, stop, open and delete; the local library; publishing the scene's
// models with their pictures and sub-models. Where this installation has no store address,
// every pane says so and nothing is requested.
(function () {
  'use strict';
  var page = zq.page, t = zq.t;
  var PAGE_SIZE = 12;

  // ---- Small builders: every text is a key or a reply text set as text ----
  function make(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) zq.show(element, text);
    return element;
  }
  function btn(key, work, className) {
    var element = make('button', className || 'tool');
    element.type = 'button';
    element.setAttribute('data-t', key);
    element.textContent = t(key);
    element.addEventListener('click', work);
    return element;
  }
  function fill(section, markup) {
    // Our own markup with keys only; replies never come here.
    section.innerHTML = markup;
    zq.translate(section);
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
  var panes = [];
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
  var UNAVAILABLE = '<p class="store-unavailable" role="status" data-t="The model store is not set up in this installation.">' +
    '</p><div class="store-body" hidden>';

  var user = '';
  zq.listen('SYNC.Login', function (userId) { user = String(userId || ''); });

  // ---- Browsing ----
  var browse = page.sheetPane('store', 'store-browse', 'Browse', function () { whenReady(startBrowsing); });
  panes.push(browse);
  fill(browse, UNAVAILABLE +
    '<div class="store-bar">' +
    '<label><span data-t="List">List</span> <select id="store-list-type">' +
    '<option value="1" data-t="Recommended">Recommended</option>' +
    '<option value="2" data-t="My models">My models</option>' +
    '<option value="3" data-t="My published models">My published models</option>' +
    '<option value="4" data-t="Favourites">Favourites</option>' +
    '<option value="5" data-t="Bought">Bought</option></select></label>' +
    '<label><input type="checkbox" id="store-free"> <span data-t="Free only">Free only</span></label>' +
    '<span id="store-points" class="store-points"></span></div>' +
    '<div id="store-categories" class="store-categories" role="toolbar"></div>' +
    '<div id="store-list-view"><ul id="store-grid" class="store-grid"></ul>' +
    '<div class="store-pager"><button type="button" class="tool" id="store-prev" data-t="Previous page">Previous page</button>' +
    '<span id="store-page-text"></span>' +
    '<button type="button" class="tool" id="store-next" data-t="Next page">Next page</button></div></div>' +
    '<div id="store-detail" class="store-detail" hidden>' +
    '<div class="store-bar"><button type="button" class="tool" id="store-back" data-t="Back to the list">Back to the list</button>' +
    '<span id="store-detail-picture" class="store-card-picture"></span><h3 id="store-detail-name"></h3>' +
    '<button type="button" class="tool" id="store-favourite" data-t="Favourite">Favourite</button>' +
    '<button type="button" class="tool" id="store-download-all" data-t="Download all">Download all</button>' +
    '<button type="button" class="tool" id="store-publish-this" data-t="Publish this model">Publish this model</button></div>' +
    '<ul id="store-sub-models" class="store-rows"></ul></div>' +
    '<p id="store-browse-message" class="store-message" role="status"></p></div>');

  var list = {type: '1', category: '0', page: 1, pages: 0, stop: null, running: null};
  var browseMessage = q(browse, '#store-browse-message');

  function categoryButton(id, name) {
    var element = make('button', 'tool store-category');
    element.type = 'button';
    element.setAttribute('data-category', id);
    element.setAttribute('aria-pressed', String(id === list.category));
    element.addEventListener('click', function () {
      list.category = id;
      list.page = 1;
      markCategory();
      loadList();
    });
    return element;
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
      var all = categoryButton('0');
      all.setAttribute('data-t', 'All');
      all.textContent = t('All');
      box.appendChild(all);
      categories.forEach(function (entry) {
        if (!entry || !/^\d+$/.test(String(entry.id))) return;
        var element = categoryButton(String(entry.id));
        zq.show(element, String(entry.name || entry.id));
        box.appendChild(element);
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
    var item = make('li', 'store-card');
    item.setAttribute('data-model', String(model.mId));
    var open = make('button', 'store-card-open');
    open.type = 'button';
    var picture = make('span', 'store-card-picture');
    // mImage is "" until the program has the picture in its cache; a later reply brings it.
    zq.showPicture(picture, zq.decodeText(model.mImage || ''), 'Model picture');
    open.appendChild(picture);
    open.appendChild(make('span', 'store-card-name', String(model.mName || model.mId)));
    open.addEventListener('click', function () { openDetail(String(model.mId)); });
    item.appendChild(open);
    if (model.mCount !== undefined) item.appendChild(make('span', 'store-card-count', String(model.mCount)));
    return item;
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
    var item = make('li', 'store-row');
    item.setAttribute('data-sub', row.id);
    item.setAttribute('data-state', STATES[row.state] || 'waiting');
    item.appendChild(make('span', 'store-row-name', row.name));
    item.appendChild(make('span', 'store-row-size', row.size));
    var status = make('span', 'store-row-status');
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
    page.openSheet('store', 'store-publish');
  });

  function openInScene(path, message) {
    if (!path) return;
    zq.api.async_load_recentfile({path: path}).then(function () {
      page.closeSheet();
    }, function (error) { failure(message, error); });
  }

  // ---- The local library ----
  var library = page.sheetPane('store', 'store-library', 'My library', function () { whenReady(loadLibrary); });
  panes.push(library);
  fill(library, UNAVAILABLE +
    '<ul id="library-models" class="store-rows"></ul>' +
    '<div class="store-pager"><button type="button" class="tool" id="library-prev" data-t="Previous page">Previous page</button>' +
    '<span id="library-page-text"></span>' +
    '<button type="button" class="tool" id="library-next" data-t="Next page">Next page</button></div>' +
    '<p id="library-message" class="store-message" role="status"></p></div>');
  var shelf = {page: 1, pages: 0};
  var libraryMessage = q(library, '#library-message');
  function librarySubModels(id, box) {
    zq.api.async_model_local_get_submodellist({mId: id}).then(function (result) {
      box.textContent = '';
      (result && Array.isArray(result.stls) ? result.stls : []).forEach(function (stl) {
        var item = make('li', 'store-row');
        item.setAttribute('data-sub', String(stl.subId));
        item.appendChild(make('span', 'store-row-name', String(stl.mName)));
        item.appendChild(btn('Open', function () { openInScene(String(stl.mPath || ''), libraryMessage); }));
        item.appendChild(btn('Delete', function () {
          zq.api.async_model_delete_submodel({mId: id, subId: [String(stl.subId)]})
            .then(loadLibrary, function (error) { failure(libraryMessage, error); });
        }));
        box.appendChild(item);
      });
      box.setAttribute('data-count', String(box.children.length));
    }, function (error) { failure(libraryMessage, error); });
  }
  function libraryModel(model) {
    var id = String(model.mId);
    var item = make('li', 'store-library-model');
    item.setAttribute('data-model', id);
    item.appendChild(make('span', 'store-row-name', String(model.mName || id)));
    var subs = make('ul', 'store-rows store-library-subs');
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
  var publish = page.sheetPane('store', 'store-publish', 'Publish', function () { whenReady(fillCategoryChoice); });
  panes.push(publish);
  fill(publish, UNAVAILABLE +
    '<h3 data-t="Upload the selected models">Upload the selected models</h3>' +
    '<div class="store-bar"><button type="button" class="tool" id="upload-prepare" data-t="Prepare the upload">Prepare the upload</button>' +
    '<label><span data-t="Name">Name</span> <input id="upload-name" maxlength="64"></label>' +
    '<button type="button" class="tool" id="upload-start" data-t="Upload" disabled>Upload</button>' +
    '<button type="button" class="tool" id="upload-leave" data-t="Done" disabled>Done</button></div>' +
    '<ul id="upload-rows" class="store-rows"></ul>' +
    '<h3 data-t="Publish a model">Publish a model</h3>' +
    '<div class="store-form">' +
    '<label><span data-t="Model number">Model number</span> <input id="publish-model" inputmode="numeric" maxlength="12"></label>' +
    '<label><span data-t="Name">Name</span> <input id="publish-name" maxlength="64"></label>' +
    '<label><span data-t="Category">Category</span> <select id="publish-category"></select></label>' +
    '<label><span data-t="Description">Description</span> <textarea id="publish-description" maxlength="1000"></textarea></label>' +
    '<div class="store-bar"><button type="button" class="tool" id="publish-go" data-t="Publish">Publish</button>' +
    '<button type="button" class="tool" id="publish-withdraw" data-t="Withdraw">Withdraw</button></div>' +
    '<div class="store-bar"><button type="button" class="tool" id="picture-choose" data-t="Choose a picture">Choose a picture</button>' +
    '<button type="button" class="tool" id="picture-upload" data-t="Upload the pictures" disabled>Upload the pictures</button>' +
    '<span id="picture-count"></span></div>' +
    '<div class="store-bar"><button type="button" class="tool" id="sub-choose" data-t="Add sub-models">Add sub-models</button>' +
    '<button type="button" class="tool" id="sub-publish" data-t="Publish the sub-models">Publish the sub-models</button>' +
    '<button type="button" class="tool" id="sub-cancel" data-t="Cancel the sub-models">Cancel the sub-models</button></div>' +
    '<ul id="sub-rows" class="store-rows"></ul></div>' +
    '<p id="publish-message" class="store-message" role="status"></p></div>');
  var publishMessage = q(publish, '#publish-message');
  var UPLOAD_STATES = {0: 'Waiting...', 1: 'Sending', 2: 'Uploaded', 3: 'Failed or stopped'};
  var upload = {stop: null};

  function uploadRows(rows) {
    var box = q(publish, '#upload-rows');
    box.textContent = '';
    rows.forEach(function (row) {
      var item = make('li', 'store-row');
      var state = String(row.state);
      item.setAttribute('data-index', String(row.index));
      item.setAttribute('data-state', state);
      item.appendChild(make('span', 'store-row-name', zq.decodeText(row.name)));
      var label = UPLOAD_STATES[state] ? t(UPLOAD_STATES[state]) : '';
      if (state === '1') label += ' ' + String(row.current) + ' / ' + String(row.total);
      item.appendChild(make('span', 'store-row-status', label));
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
      var option = make('option', '', String(entry.name || entry.id));
      option.value = String(entry.id);
      choice.appendChild(option);
    });
  }
  function modelNumber() {
    var id = zq.check.integer(q(publish, '#publish-model').value, 1, 2147483647);
    if (id === null) say(publishMessage, t('A model number is a whole number'), 'failure');
    return id === null ? null : String(id);
  }
  function publishStep(method, params, doneKey) {
    return zq.request(method, params).then(function () { say(publishMessage, t(doneKey)); },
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
    publishStep('async_model_publish', {mId: id, mName: name, categoryType: q(publish, '#publish-category').value || '0',
                                        description: text}, 'Published');
  });
  q(publish, '#publish-withdraw').addEventListener('click', function () {
    var id = modelNumber();
    if (id !== null) publishStep('async_model_del_publish', {mId: id}, 'Withdrawn');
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
    publishStep('async_publish_upload_image', {mId: id, mImage: pictures}, 'The pictures are being sent').then(function () {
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
      var item = make('li', 'store-row');
      item.setAttribute('data-sub', id);
      item.appendChild(make('span', 'store-row-name', (row.querySelector('.add_items_name') || {}).textContent || ''));
      item.appendChild(make('span', 'store-row-size', (row.querySelector('.add_items_size') || {}).textContent || ''));
      item.appendChild(make('span', 'store-row-status', (row.querySelector('.add_items_state') || {}).textContent || ''));
      box.appendChild(item);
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
    publishStep('async_publish_submodel', {mId: id}, 'The sub-models are published');
  });
  q(publish, '#sub-cancel').addEventListener('click', function () {
    var id = modelNumber();
    if (id === null || !publishing.length) return;
    publishStep('async_publish_submodel_cancel', {mId: id, models: publishing}, 'Cancelled');
  });
})();
