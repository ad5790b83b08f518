// The printer sheet's job panes: the print options the material offers, the network
// printer's job lists with their actions, the stored jobs of a classic printer, the
// materials, and the files the printer runs (programs, firmware).
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, act = page.act, ignore = page.ignore;

  zq.page.area('printer_jobs', ['printers', 'sheets', 'slice'], function (area) {
    var printers = area.use('printers'), slice = area.use('slice');
    var sheetPane = area.use('sheets').sheetPane;

    function button(id, key, className) { return zq.el('button', {id: id, type: 'button', 'class': className, t: key}); }
    function clear(list) { while (list.firstChild) list.removeChild(list.firstChild); }
    function text(value) { return value === undefined || value === null ? '' : String(value); }

    // ---- Jobs ----
    var jobs = sheetPane('device', 'jobs', 'Jobs', showJobs);
    jobs.appendChild(zq.el('h3', {t: 'Print options'}));
    var options = zq.el('div', {'class': 'job-grid'});
    options.appendChild(zq.el('span', {t: 'Loop width'}));
    options.appendChild(zq.el('output', {id: 'job-loopwidth'}));
    options.appendChild(zq.el('label', {'for': 'job-layer', t: 'Layer thickness (mm)'}));
    var layer = zq.el('input', {id: 'job-layer', type: 'number', min: '0.05', max: '0.5', step: '0.05', value: '0.2'});
    options.appendChild(layer);
    options.appendChild(zq.el('span', {t: 'Qualities'}));
    options.appendChild(zq.el('output', {id: 'job-qualities'}));
    jobs.appendChild(options);
    jobs.appendChild(button('job-options', 'Read the options'));
    // The program's own work on the scene, no printer needed: it marks the models that are off
    // the plate before a print and lets the printer go after.
    jobs.appendChild(zq.el('div', {'class': 'row'}, [button('job-mark-outside', 'Mark models outside the plate'),
                                                     button('job-release', 'Release the printer')]));

    jobs.appendChild(zq.el('h3', {t: 'Job list'}));
    var copiesRow = zq.el('div', {'class': 'row'});
    copiesRow.appendChild(zq.el('label', {'for': 'job-copies', t: 'Copies of a reprint'}));
    copiesRow.appendChild(zq.el('input', {id: 'job-copies', type: 'number', min: '1', max: '99', step: '1', value: '1'}));
    jobs.appendChild(copiesRow);
    jobs.appendChild(zq.el('ul', {id: 'job-list', 'class': 'job-list', 'data-count': '0'}));
    jobs.appendChild(zq.el('h3', {t: 'Printed jobs'}));
    jobs.appendChild(zq.el('ul', {id: 'job-history', 'class': 'job-list', 'data-count': '0'}));

    jobs.appendChild(zq.el('h3', {t: 'Jobs kept on the printer'}));
    jobs.appendChild(zq.el('ul', {id: 'job-slots', 'class': 'job-list', 'data-count': '0'}));

    // The printer's list as the program passes it on: an array of jobs, or an object holding one.
    function entries(list) {
      if (Array.isArray(list)) return list.filter(function (entry) { return entry && typeof entry === 'object'; });
      if (list && typeof list === 'object') {
        var inner = Object.keys(list).map(function (key) { return list[key]; }).filter(Array.isArray)[0];
        return inner ? entries(inner) : [];
      }
      return [];
    }
    function jobId(job) { return text(job.jobid !== undefined ? job.jobid : (job.id !== undefined ? job.id : job.nId)); }
    function jobTasks(job) {
      var tasks = Array.isArray(job.tasks) ? job.tasks : [];
      return tasks.filter(function (task) { return task && typeof task === 'object'; });
    }
    function jobName(job) {
      if (job.name !== undefined) return printers.jobName(text(job.name));
      return jobTasks(job).map(function (task) { return printers.jobName(text(task.name)); }).join(', ');
    }
    // The ids a reprint names: the job's tasks, or the job itself when it lists none.
    function reprintIds(job) {
      var ids = jobTasks(job).map(function (task) { return text(task.id); }).filter(function (id) { return /^\d+$/.test(id); });
      return ids.length ? ids : [jobId(job)];
    }

    function jobRow(job, style, index, count) {
      var id = jobId(job);
      var item = zq.el('li', {'data-job': id});
      var name = zq.el('span', {'class': 'name'});
      name.textContent = jobName(job) || ('#' + id);
      item.appendChild(name);
      if (job.copies !== undefined) {
        var copies = zq.el('span', {'class': 'copies'});
        copies.textContent = '× ' + text(job.copies);
        item.appendChild(copies);
      }
      function action(key, className, request) {
        var control = button(null, key, className);
        control.addEventListener('click', function () {
          var sent = request();
          if (sent) act(control, key, sent).then(function () { control.setAttribute('data-done', '1'); }, ignore);
        });
        item.appendChild(control);
        return control;
      }
      if (style === 0) {
        action('Print', 'print', function () {
          return zq.api.async_print_task_InList({nId: id});
        });
        action('Up', 'up', function () {
          return zq.api.async_modify_task_right({nStyle: '0', nId: id, nStep: '1'});
        }).disabled = index === 0;
        action('Down', 'down', function () {
          return zq.api.async_modify_task_right({nStyle: '0', nId: id, nStep: '0'});
        }).disabled = index === count - 1;
      }
      action('Reprint', 'reprint', function () {
        var copies = zq.check.integer($('job-copies').value, 1, 99);
        if (!page.checked('job-copies', copies, 'Reprint')) return null;
        return zq.api.async_reprint_task({nNO: String(copies), nId: reprintIds(job)});
      });
      action('Delete', 'delete', function () {
        return zq.api.async_delete_task({nStyle: String(style), nId: id});
      });
      return item;
    }
    function showList(list, id, style) {
      var target = $(id);
      var all = entries(list);
      clear(target);
      all.forEach(function (job, index) { target.appendChild(jobRow(job, style, index, all.length)); });
      if (all.length === 0) target.appendChild(zq.el('li', {'class': 'none', t: 'No jobs'}));
      target.setAttribute('data-count', String(all.length));
    }
    // The list thread pushes both lists whenever they changed; never answered otherwise.
    zq.listen('SYNC.updateTaskList', function (pushed) {
      var lists = null;
      try {
        lists = typeof pushed === 'string' ? JSON.parse(pushed) : pushed;
      } catch (error) {
        lists = null;
      }
      if (!lists || typeof lists !== 'object') return;
      showList(lists.tasklist, 'job-list', 0);
      showList(lists.historylist, 'job-history', 1);
      var stamp = Number($('job-list').getAttribute('data-updates') || '0') + 1;
      $('job-list').setAttribute('data-updates', String(stamp));
    });

    var listing = false;
    function stopListing() {
      if (!listing) return;
      listing = false;
      zq.api.async_cancel_get_task_list().catch(ignore);
    }
    // The list runs while the pane is on screen; leaving it (another tab, the sheet closed) ends it.
    new MutationObserver(function () {
      if (document.body.getAttribute('data-sheet') !== 'device:jobs') stopListing();
    }).observe(document.body, {attributes: true, attributeFilter: ['data-sheet']});

    function readOptions() {
      var thickness = zq.check.number(layer.value, 0.05, 0.5);
      if (!page.checked('job-layer', thickness, 'Print options')) return;
      act($('job-options'), 'Print options', Promise.all([
        zq.api.async_print_get_loopwidth_info(),
        zq.api.async_print_get_quality_info({layer: String(thickness)})
      ])).then(function (replies) {
        var widths = replies[0] || {}, qualities = replies[1] || {};
        var offered = text(widths.loopwidth_list).split('|').filter(Boolean);
        zq.show($('job-loopwidth'), text(widths.loopwidth_defalut) + ' mm' +
                (offered.length ? ' (' + offered.join(', ') + ')' : ''));
        var numbers = text(qualities.quality_list).split('|').filter(Boolean);
        zq.show($('job-qualities'), numbers.length ? numbers.join(', ') : t('None for this layer thickness'));
      }, ignore);
    }
    page.on('job-options', readOptions);
    [['job-mark-outside', zq.fn.CallFunc_Printer_PrintStartPage], ['job-release', zq.fn.CallFunc_Printer_PrintExitPage]]
      .forEach(function (entry) {
        page.on(entry[0], function () {
          act($(entry[0]), 'Jobs', entry[1]()).then(function () { page.note('Done'); }, ignore);
        });
      });

    // A classic printer keeps its last jobs in slots and prints one of them again.
    function showSlots() {
      var target = $('job-slots');
      return Promise.all([zq.api.async_reprint_get_enable_state(),
                          zq.api.async_reprint_get_printjob_info()]).then(function (replies) {
        var enabled = replies[0] && replies[0].enable === '1';
        var slots = Array.isArray(replies[1]) ? replies[1] : [];
        clear(target);
        slots.forEach(function (slot) {
          if (!slot || typeof slot !== 'object') return;
          var item = zq.el('li', {'data-slot': text(slot.ID)});
          var name = zq.el('span', {'class': 'name'});
          name.textContent = zq.decodeText(text(slot.ModelName)) + ' · ' + text(slot.Date) + ' ' + text(slot.Time);
          item.appendChild(name);
          var again = button(null, 'Print again', 'reprint');
          again.disabled = !enabled;
          again.addEventListener('click', function () {
            act(again, 'Reprint', zq.api.async_reprint({pos: text(slot.ID)})).catch(ignore);
          });
          item.appendChild(again);
          target.appendChild(item);
        });
        if (target.children.length === 0) target.appendChild(zq.el('li', {'class': 'none', t: 'No jobs'}));
        target.setAttribute('data-count', String(slots.length));
      });
    }

    function showJobs() {
      var printer = area.get('printer');
      if (!printer) {
        showList([], 'job-list', 0);
        showList([], 'job-history', 1);
        return;
      }
      // The handler never answers this request: its lists come as pushes.
      if (!listing) {
        listing = true;
        zq.api.async_get_task_list().catch(ignore);
      }
      if (printer.ptype === 'usb') showSlots().catch(function (error) { page.fail('Reprint', error); });
    }

    // ---- Materials ----
    var materials = sheetPane('device', 'materials', 'Materials', showMaterials);
    materials.appendChild(zq.el('h3', {t: 'Material in the printer'}));
    materials.appendChild(zq.el('p', {id: 'material-current'}));
    var weightRow = zq.el('div', {'class': 'row'});
    weightRow.appendChild(zq.el('label', {'for': 'material-weight', t: 'Spool weight (g)'}));
    weightRow.appendChild(zq.el('input', {id: 'material-weight', type: 'number', min: '0', max: '5000', step: '1'}));
    weightRow.appendChild(button('material-weight-save', 'Save the weight'));
    materials.appendChild(weightRow);
    materials.appendChild(zq.el('h3', {t: 'Materials'}));
    materials.appendChild(zq.el('ul', {id: 'material-list', 'class': 'job-list', 'data-count': '0'}));
    materials.appendChild(zq.el('h3', {t: 'Print sets of the material in use'}));
    materials.appendChild(zq.el('ul', {id: 'material-sets', 'class': 'job-list', 'data-count': '0'}));
    var importRow = zq.el('div', {'class': 'row'});
    importRow.appendChild(button('material-import', 'Import a material file…'));
    importRow.appendChild(zq.el('output', {id: 'material-import-state'}));
    importRow.appendChild(button('material-edit', 'Edit materials'));
    materials.appendChild(importRow);
    materials.appendChild(zq.el('h3', {t: 'Look up a spool'}));
    var spoolRow = zq.el('div', {'class': 'row'});
    spoolRow.appendChild(zq.el('label', {'for': 'spool-serial', t: 'Serial number'}));
    spoolRow.appendChild(zq.el('input', {id: 'spool-serial', type: 'text', maxlength: '64'}));
    spoolRow.appendChild(zq.el('label', {'for': 'spool-code', t: 'Check code'}));
    spoolRow.appendChild(zq.el('input', {id: 'spool-code', type: 'text', maxlength: '64'}));
    spoolRow.appendChild(button('spool-lookup', 'Look up'));
    materials.appendChild(spoolRow);
    materials.appendChild(zq.el('pre', {id: 'spool-info', 'class': 'spool-info'}));

    var currentType = null;
    function materialRow(material) {
      var type = text(material.Type);
      var item = zq.el('li', {'data-type': type});
      if (material.Select === '1') item.className = 'current';
      var name = zq.el('span', {'class': 'name'});
      name.textContent = zq.decodeText(text(material.Name)) + ' · ' + text(material.NozzleTemp) + ' °C / ' +
                         text(material.PlatTemp) + ' °C';
      item.appendChild(name);
      var use = button(null, 'Use', 'use');
      use.disabled = material.Select === '1';
      use.addEventListener('click', function () {
        act(use, 'Material', zq.api.async_material_save_type({Type: type})).then(showMaterials, ignore);
      });
      item.appendChild(use);
      // Only the user's own materials, and not the one in use, can be deleted.
      if (material.EnableEdit === '1') {
        var remove = button(null, 'Delete', 'delete');
        remove.addEventListener('click', function () {
          act(remove, 'Delete', zq.api.async_material_deleat({type: type})).then(showMaterials, ignore);
        });
        item.appendChild(remove);
      }
      return item;
    }
    // A quality by the slice area's own name for it.
    function qualityName(quality) {
      var option = $('quality').querySelector('option[value="' + quality + '"]');
      return option ? option.textContent : '#' + quality;
    }
    // The layer thicknesses the material in use offers for this printer and nozzle, each with its
    // qualities; choosing one makes the next slice use that print set.
    function showPrintSets() {
      var list = $('material-sets');
      if (!area.get('printer')) return Promise.resolve();
      return zq.api.async_print_read_param().then(function (params) {
        // The program may have moved the thickness to one the material offers: the slice area follows.
        if (params) slice.showPrintParams(params);
        var layers = text(params && params.layer).split('|').filter(function (v) { return v && v !== '0.00'; });
        return Promise.all(layers.map(function (layer) {
          return zq.api.async_print_get_quality_info({layer: layer}).then(function (reply) {
            return {layer: layer, qualities: text(reply && reply.quality_list).split('|').filter(Boolean)};
          });
        })).then(function (sets) {
          clear(list);
          var count = 0;
          sets.forEach(function (set) {
            set.qualities.forEach(function (quality) {
              var item = zq.el('li', {'data-layer': set.layer, 'data-quality': quality});
              if (params.dLayerThick === set.layer && text(params.nPrintQuality) === quality) item.className = 'current';
              var name = zq.el('span', {'class': 'name'});
              name.textContent = set.layer + ' mm · ' + qualityName(quality);
              item.appendChild(name);
              var choose = button(null, 'Use for slicing', 'use');
              choose.addEventListener('click', function () {
                act(choose, 'Print sets of the material in use', slice.usePrintSet(set.layer, quality))
                  .then(showPrintSets, ignore);
              });
              item.appendChild(choose);
              list.appendChild(item);
              count += 1;
            });
          });
          if (count === 0) list.appendChild(zq.el('li', {'class': 'none', t: 'None for this printer and nozzle'}));
          list.setAttribute('data-count', String(count));
        });
      }).catch(function (error) { page.fail('Print sets of the material in use', error); });
    }
    function showMaterials() {
      var list = $('material-list');
      return Promise.all([zq.api.async_material_get_type(), zq.api.async_get_material()])
        .then(function (replies) {
          var all = (Array.isArray(replies[0]) ? replies[0] : []).filter(function (m) { return m && typeof m === 'object'; });
          var info = replies[1] && typeof replies[1] === 'object' ? replies[1] : {};
          clear(list);
          all.forEach(function (material) { list.appendChild(materialRow(material)); });
          if (all.length === 0) list.appendChild(zq.el('li', {'class': 'none', t: 'No materials'}));
          list.setAttribute('data-count', String(all.length));
          currentType = text(info.MaterialType) || null;
          zq.show($('material-current'), zq.decodeText(text(info.MaterialName)) + ' · ' + text(info.remainMaterial) +
                  ' / ' + text(info.totalMaterial) + ' g');
          $('material-current').setAttribute('data-type', currentType || '');
          return showPrintSets().then(function () { return all; });
        }).catch(function (error) {
          page.fail('Materials', error);
          return null;
        });
    }
    // The program adds the file's new materials to the user's own and answers only done or an
    // error; what came in is told by the list before and after.
    page.on('material-import', function () {
      var report = $('material-import-state');
      var known = {};
      Array.prototype.forEach.call($('material-list').querySelectorAll('li[data-type]'), function (item) {
        known[item.getAttribute('data-type')] = true;
      });
      report.removeAttribute('data-imported');
      zq.show(report, '');
      $('material-import').disabled = true;
      zq.fn.CallFunc_Printer_MaterialImportDefine().then(function () {
        return showMaterials().then(function (all) {
          var added = (all || []).filter(function (material) { return !known[text(material.Type)]; });
          var names = added.map(function (material) { return zq.decodeText(text(material.Name)); });
          zq.show(report, names.length ? t('Imported') + ': ' + names.join(', ') : t('No new material'));
          report.setAttribute('data-imported', String(added.length));
        });
      }, function () {
        zq.show(report, t('The file holds no material that can be added'));
        report.setAttribute('data-imported', 'refused');
        page.fail('Import a material file…', t('The file holds no material that can be added'));
        return showMaterials();
      }).then(function () { $('material-import').disabled = false; });
    });
    // The program opens its material editor; the list is read again when the pane is shown.
    page.on('material-edit', function () {
      act($('material-edit'), 'Edit materials', zq.fn.CallFunc_Printer_MaterialEditDefine()).catch(ignore);
    });
    page.on('material-weight-save', function () {
      if (!printers.linked()) return;
      var weight = zq.check.integer($('material-weight').value, 0, 5000);
      if (!page.checked('material-weight', weight, 'Spool weight (g)')) return;
      act($('material-weight-save'), 'Spool weight (g)',
          zq.api.async_material_save_type_weight({Type: currentType || '0', Weight: String(weight)}))
        .then(showMaterials, ignore);
    });
    page.on('spool-lookup', function () {
      var serial = zq.check.text($('spool-serial').value, 64), code = zq.check.text($('spool-code').value, 64);
      if (!page.checked('spool-serial', serial, 'Serial number') || !page.checked('spool-code', code, 'Check code')) return;
      act($('spool-lookup'), 'Look up', zq.api.async_material_getinfo_fromserver({sn: serial, vcode: code}))
        .then(function (data) { zq.show($('spool-info'), JSON.stringify(data, null, 1)); }, ignore);
    });

    // ---- Printer files ----
    var files = sheetPane('device', 'printer-files', 'Printer files', null);
    files.appendChild(zq.el('h3', {t: 'Run a program or update the firmware'}));
    files.appendChild(zq.el('p', {t: 'A G-code file runs on the linked printer; a ROM file replaces its firmware. A firmware update needs a USB link, and the printer must not be powered off meanwhile.'}));
    files.appendChild(button('printer-file', 'Choose a printer file'));
    files.appendChild(zq.el('p', {id: 'printer-file-state'}));
    // A firmware update runs on in the program while the page stays usable; it pushes how far
    // it got (percent of its steps) and how it ended.
    var romBar = zq.el('progress', {id: 'rom-progress', max: '100', value: '0'});
    romBar.hidden = true;
    files.appendChild(romBar);
    files.appendChild(zq.el('p', {id: 'rom-progress-text', role: 'status'}));
    zq.listen('SYNC.romUpdate', function (percent, stage, words) {
      var value = Math.max(0, Math.min(100, Number(percent) || 0));
      romBar.hidden = false;
      romBar.value = value;
      romBar.setAttribute('data-stage', text(stage));
      var shown = t('Firmware update') + ': ' + value + ' %';
      if (stage === 'done') shown = t('Firmware updated') + ': ' + text(words);
      else if (stage === 'failed') shown = t('Firmware update failed') + ': ' + text(words);
      zq.show($('rom-progress-text'), shown);
    });
    // The program asks, runs and reports through its own dialogs; the page tells when it is done.
    page.on('printer-file', function () {
      if (!printers.linked()) return;
      zq.show($('printer-file-state'), t('Waiting for the printer'));
      $('printer-file-state').removeAttribute('data-done');
      act($('printer-file'), 'Printer files', zq.fn.CallFunc_Graphic_LoadSTL()).then(function () {
        zq.show($('printer-file-state'), t('Done'));
        $('printer-file-state').setAttribute('data-done', '1');
      }, function () {
        zq.show($('printer-file-state'), '');
      });
    });
  });
})();
