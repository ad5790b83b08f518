// Large dialogs with tabs over the workspace: the printer's, the account's and the store's.
// One is open at a time; each tab is a pane that an area fills and is told when it is shown.
(function () {
  'use strict';
  var page = zq.page, $ = page.$;

  zq.page.area('sheets', [], function () {
    var sheets = {};
    var open = null;

    // The sheet `name` with its title; made on first use, so several areas can add panes to it.
    function sheet(name, titleKey) {
      if (sheets[name]) return sheets[name];
      var id = 'sheet-' + name;
      var tabs = zq.el('div', {id: id + '-tabs', 'class': 'sheet-tabs', role: 'tablist'});
      var panes = zq.el('div', {'class': 'sheet-panes'});
      var box = zq.el('div', {id: id, 'class': 'dialog sheet', role: 'dialog', 'aria-modal': 'true',
                              'aria-labelledby': id + '-title', hidden: true}, [
        zq.el('div', {'class': 'dialog-head'}, [
          zq.el('h2', {id: id + '-title', t: titleKey}),
          zq.el('button', {id: id + '-close', type: 'button', 'class': 'tool', t: 'Close', on: {click: closeSheet}})
        ]),
        tabs,
        panes
      ]);
      document.body.insertBefore(box, $('notice'));
      page.covers(id);

      var made = sheets[name] = {name: name, element: box, panes: {}, order: [], current: null};
      // Adds the tab `id` (its pane is the section "pane-<id>"); `shown(pane)` runs each time
      // the tab is shown. Returns the pane to fill.
      made.pane = function (paneId, key, shown) {
        var tab = zq.el('button', {id: 'tab-' + paneId, type: 'button', 'class': 'sheet-tab', t: key, role: 'tab',
                                   'aria-selected': 'false', 'aria-controls': 'pane-' + paneId,
                                   on: {click: function () { made.show(paneId); }}});
        var section = zq.el('section', {id: 'pane-' + paneId, 'class': 'sheet-pane', role: 'tabpanel', hidden: true});
        tabs.appendChild(tab);
        panes.appendChild(section);
        made.panes[paneId] = {tab: tab, section: section, shown: shown};
        made.order.push(paneId);
        return section;
      };
      // Opens the sheet on tab `paneId` (the one shown last, or the first).
      made.show = function (paneId) {
        var chosen = made.panes[paneId] ? paneId : (made.current || made.order[0]);
        if (open && open !== made) open.element.hidden = true;
        open = made;
        box.hidden = false;
        made.current = chosen;
        made.order.forEach(function (other) {
          var entry = made.panes[other];
          entry.section.hidden = other !== chosen;
          entry.tab.setAttribute('aria-selected', String(other === chosen));
        });
        document.body.setAttribute('data-sheet', name + (chosen ? ':' + chosen : ''));
        page.block();
        var entry = made.panes[chosen];
        if (entry && entry.shown) entry.shown(entry.section);
      };
      return made;
    }
    function closeSheet() {
      if (!open) return;
      open.element.hidden = true;
      open = null;
      document.body.removeAttribute('data-sheet');
      page.block();
    }
    function openSheet(name, id) { if (sheets[name]) sheets[name].show(id); }

    // The sheets' ways in; the areas that fill them add their panes when they are built.
    sheet('device', 'Printer');
    sheet('store', 'Model store');
    page.on('device-open', function () { openSheet('device'); });
    page.on('store-open', function () { openSheet('store'); });

    return {
      sheet: sheet,
      // Adds the tab `id` with the text `key` to the sheet `name` (see sheet.pane).
      sheetPane: function (name, id, key, shown) { return sheets[name].pane(id, key, shown); },
      openSheet: openSheet,
      closeSheet: closeSheet,
      sheetOpen: function () { return open !== null; }
    };
  });
})();
