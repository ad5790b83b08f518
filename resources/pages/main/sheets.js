// Large dialogs with tabs over the workspace: the printer's, the account's and the store's.
// One is open at a time; each tab is a pane that an area fills and is told when it is shown.
(function () {
  'use strict';
  var page = zq.page, $ = page.$;
  var sheets = {};
  var open = null;

  function button(id, key, className) {
    var element = document.createElement('button');
    element.id = id;
    element.type = 'button';
    if (className) element.className = className;
    element.setAttribute('data-t', key);
    element.textContent = zq.t(key);
    return element;
  }

  // The sheet `name` with its title; made on first use, so several areas can add panes to it.
  page.sheet = function (name, titleKey) {
    if (sheets[name]) return sheets[name];
    var box = document.createElement('div');
    box.id = 'sheet-' + name;
    box.className = 'dialog sheet';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-labelledby', box.id + '-title');
    box.hidden = true;
    var head = document.createElement('div');
    head.className = 'dialog-head';
    var title = document.createElement('h2');
    title.id = box.id + '-title';
    title.setAttribute('data-t', titleKey);
    title.textContent = zq.t(titleKey);
    var close = button(box.id + '-close', 'Close', 'tool');
    close.addEventListener('click', page.closeSheet);
    head.appendChild(title);
    head.appendChild(close);
    var tabs = document.createElement('div');
    tabs.className = 'sheet-tabs';
    tabs.id = box.id + '-tabs';
    tabs.setAttribute('role', 'tablist');
    var panes = document.createElement('div');
    panes.className = 'sheet-panes';
    box.appendChild(head);
    box.appendChild(tabs);
    box.appendChild(panes);
    document.body.insertBefore(box, $('notice'));
    page.covers(box.id);

    var sheet = sheets[name] = {name: name, element: box, panes: {}, order: [], current: null};
    // Adds the tab `id` (its pane is the section "pane-<id>"); `shown(pane)` runs each time
    // the tab is shown. Returns the pane to fill.
    sheet.pane = function (id, key, shown) {
      var tab = button('tab-' + id, key, 'sheet-tab');
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-selected', 'false');
      tab.setAttribute('aria-controls', 'pane-' + id);
      tab.addEventListener('click', function () { sheet.show(id); });
      var section = document.createElement('section');
      section.id = 'pane-' + id;
      section.className = 'sheet-pane';
      section.setAttribute('role', 'tabpanel');
      section.hidden = true;
      tabs.appendChild(tab);
      panes.appendChild(section);
      sheet.panes[id] = {tab: tab, section: section, shown: shown};
      sheet.order.push(id);
      return section;
    };
    // Opens the sheet on tab `id` (the one shown last, or the first).
    sheet.show = function (id) {
      var chosen = sheet.panes[id] ? id : (sheet.current || sheet.order[0]);
      if (open && open !== sheet) open.element.hidden = true;
      open = sheet;
      box.hidden = false;
      sheet.current = chosen;
      sheet.order.forEach(function (other) {
        var entry = sheet.panes[other];
        entry.section.hidden = other !== chosen;
        entry.tab.setAttribute('aria-selected', String(other === chosen));
      });
      document.body.setAttribute('data-sheet', name + (chosen ? ':' + chosen : ''));
      page.block();
      var entry = sheet.panes[chosen];
      if (entry && entry.shown) entry.shown(entry.section);
    };
    return sheet;
  };
  // Adds the tab `id` with the text `key` to the sheet `name` (see sheet.pane).
  page.sheetPane = function (name, id, key, shown) { return sheets[name].pane(id, key, shown); };
  page.openSheet = function (name, id) { if (sheets[name]) sheets[name].show(id); };
  page.closeSheet = function () {
    if (!open) return;
    open.element.hidden = true;
    open = null;
    document.body.removeAttribute('data-sheet');
    page.block();
  };
  page.sheetOpen = function () { return open !== null; };

  // The sheets' ways in; the areas that fill them add their panes when they load.
  page.sheet('device', 'Printer');
  page.sheet('store', 'Model store');
  page.on('device-open', function () { page.openSheet('device'); });
  page.on('store-open', function () { page.openSheet('store'); });
})();
