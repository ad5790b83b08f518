// The printer sheet's first panes: the printer list (USB, network, the user's own list, the
// access points the printer's Wi-Fi module sees), the linked printer's information and mode,
// its network settings and its live status with a small temperature chart. Searching and
// linking are the printers area's; the filament, homing and calibration controls are in the
// maintenance panes.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, act = page.act, fail = page.fail;
  var checked = page.checked, ignore = page.ignore;
  var SVG = 'http://www.w3.org/2000/svg';

  zq.page.area('printer_link', ['printers', 'sheets'], function (area) {
    var printers = area.use('printers'), sheets = area.use('sheets');
    var sheetPane = sheets.sheetPane, openSheet = sheets.openSheet, linked = printers.linked;

    // ---- Building blocks (every text goes through its key) ----
    function group(section, key) {
      var box = zq.el('div', {'class': 'link-group'}, [zq.el('h3', {t: key})]);
      section.appendChild(box);
      return box;
    }
    function row(parent, children) { return parent.appendChild(zq.el('div', {'class': 'row'}, children)); }
    function button(parent, id, key) { return parent.appendChild(zq.el('button', {id: id, type: 'button', t: key})); }
    function field(parent, id, key, type, attrs) {
      var input = zq.el('input', Object.assign({id: id, type: type || 'text'}, attrs || {}));
      row(parent, [zq.el('label', {t: key, 'for': id}), input]);
      return input;
    }
    function value(parent, id, key) {
      var output = zq.el('span', {id: id, 'class': 'value', text: '-'});
      row(parent, [zq.el('span', {t: key, 'class': 'what'}), output]);
      return output;
    }
    function text(item, name) {
      return item && typeof item === 'object' && item[name] !== undefined && item[name] !== null ? String(item[name]) : '';
    }
    function clear(element) { while (element.firstChild) element.removeChild(element.firstChild); }
    // Runs `work` once `section`, shown since `shown(section)`, is hidden again (another tab
    // or the sheet closed).
    var visible = [];
    function shown(section) {
      if (visible.indexOf(section) < 0) visible.push(section);
    }
    function onHidden(section, work) {
      var sheet = $('sheet-device');
      var observer = new MutationObserver(function () {
        var at = visible.indexOf(section);
        if (at < 0 || (!section.hidden && !sheet.hidden)) return;
        visible.splice(at, 1);
        work();
      });
      [section, sheet].forEach(function (element) {
        observer.observe(element, {attributes: true, attributeFilter: ['hidden']});
      });
    }
    // Refreshes the printer panel's and this sheet's view of the linked printer.
    function refreshCurrent() { return printers.current().then(currentInfo); }

    // ---- The printer list ----
    // The list page tells the status poll not to link a USB printer by itself meanwhile.
    var listPane = sheetPane('device', 'printer-list', 'Printer list', function (section) {
      if (visible.indexOf(section) < 0) zq.fn.CallFunc_Printer_EnterPrinterListPage().catch(ignore);
      shown(section);
      currentInfo();
    });
    onHidden(listPane, function () { zq.fn.CallFunc_Printer_EixtPrinterListPage().catch(ignore); });

    var find = group(listPane, 'Find a printer');
    var findRow = row(find);
    button(findRow, 'link-search-usb', 'USB printers');
    button(findRow, 'link-search-lan', 'Network printers');
    button(findRow, 'link-search-custom', 'My printers');
    var password = field(find, 'link-password', 'Password', 'password', {maxlength: '32', autocomplete: 'off'});
    var found = find.appendChild(zq.el('ul', {id: 'link-list', 'class': 'link-list'}));

    var byAddress = group(listPane, 'Add a network printer by its address');
    var addressRow = row(byAddress);
    addressRow.appendChild(zq.el('label', {t: 'Address', 'for': 'link-ip1'}));
    var octets = [1, 2, 3, 4].map(function (n) {
      return addressRow.appendChild(zq.el('input', {id: 'link-ip' + n, type: 'text', inputmode: 'numeric',
                                                    size: '3', maxlength: '3'}));
    });
    button(addressRow, 'link-add-ip', 'Add to my printers');

    var current = group(listPane, 'Linked printer');
    var currentFields = {
      pname: value(current, 'link-current-name', 'Name'),
      psn: value(current, 'link-current-serial', 'Serial number'),
      ptype: value(current, 'link-current-model', 'Model'),
      pfirmware: value(current, 'link-current-firmware', 'Firmware'),
      ssid: value(current, 'link-current-ssid', 'Wireless network'),
      ssid_lan: value(current, 'link-current-lan', 'Wired network')
    };
    button(row(current), 'link-unlink', 'Unlink').disabled = true;

    var aps = group(listPane, 'Access points the printer sees');
    button(row(aps), 'link-search-ap', 'List access points');
    var apList = aps.appendChild(zq.el('ul', {id: 'link-ap-list', 'class': 'link-list'}));

    // Shows one list: a link button per printer, adding to or removing from the user's list.
    function showPrinters(list, kind) {
      clear(found);
      found.setAttribute('data-kind', kind);
      if (list.length === 0) found.appendChild(zq.el('li', {t: 'No printer found'}));
      list.forEach(function (printer) {
        var psn = text(printer, 'psn');
        var item = zq.el('li', {'data-psn': psn}, [zq.el('span', {'class': 'name', text: printers.label(printer)})]);
        function entryButton(key, className, click) {
          return item.appendChild(zq.el('button', {t: key, 'class': className, type: 'button', on: {click: click}}));
        }
        var linkButton = entryButton('Link', 'link', function () {
          printers.link(printer, kind, password, linkButton).then(function (done) {
            if (!done) return null;
            // The password is not kept in the page once it was used.
            password.value = '';
            livePane.removeAttribute('data-lost');
            lastCode = null;
            return currentInfo();
          });
        });
        // A stored printer that did not answer the search cannot be linked now.
        linkButton.disabled = text(printer, 'ponline') === '0';
        if (kind === 'wifi') {
          var add = entryButton('Add to my printers', 'add', function () {
            act(add, 'My printers', zq.api.async_add_to_custom({
              psn: psn, pname: zq.decodeText(text(printer, 'pname')), ptype_num: text(printer, 'ptype_num') || '0'
            })).then(function () { add.disabled = true; }, ignore);
          });
        }
        if (kind === 'custom') {
          var remove = entryButton('Remove', 'remove', function () {
            act(remove, 'My printers', zq.api.async_remove_from_custom({psn: psn}))
              .then(function () { item.parentNode.removeChild(item); }, ignore);
          });
        }
        found.appendChild(item);
      });
      found.setAttribute('data-count', String(list.length));
    }
    // While the program lists it links nothing: the entries shown so far wait for the new list.
    area.on('searching', function (searching) {
      if (searching) Array.prototype.forEach.call(found.querySelectorAll('button'), function (b) { b.disabled = true; });
    });
    function search(control, kind) {
      act(control, 'Printers', printers.search(kind)).then(function (list) { showPrinters(list, kind); }, ignore);
    }
    page.on('link-search-usb', function () { search($('link-search-usb'), 'usb'); });
    page.on('link-search-lan', function () { search($('link-search-lan'), 'wifi'); });
    page.on('link-search-custom', function () { search($('link-search-custom'), 'custom'); });
    page.on('link-unlink', function () { printers.unlink($('link-unlink')).then(currentInfo); });

    function octet(input) {
      var n = zq.check.integer(input.value, 0, 255);
      return checked(input.id, n, 'Address') ? n : null;
    }
    page.on('link-add-ip', function () {
      var values = octets.map(octet);
      if (values.some(function (n) { return n === null; })) return;
      act($('link-add-ip'), 'Add to my printers', zq.api.async_add_to_custom_ip({
        ip1: String(values[0]), ip2: String(values[1]), ip3: String(values[2]), ip4: String(values[3])
      })).then(function () { search($('link-search-custom'), 'custom'); }, ignore);
    });

    function currentInfo() {
      if (!area.get('printer')) {
        Object.keys(currentFields).forEach(function (name) { zq.show(currentFields[name], '-'); });
        $('link-unlink').disabled = true;
        current.removeAttribute('data-psn');
        return Promise.resolve();
      }
      $('link-unlink').disabled = false;
      return zq.api.async_get_current_info().then(function (info) {
        Object.keys(currentFields).forEach(function (name) {
          var shownText = text(info, name);
          zq.show(currentFields[name], name === 'pname' ? zq.decodeText(shownText) : shownText || '-');
        });
        current.setAttribute('data-psn', text(info, 'psn'));
        current.setAttribute('data-new', text(info, 'ssid_isNewPrinter'));
        printers.setModel(text(info, 'ptype'));
      }, function (error) { fail('Linked printer', error); });
    }

    // The module answers one search at a time; names and states come joined by "|".
    page.on('link-search-ap', function () {
      if (!linked()) return;
      act($('link-search-ap'), 'Access points', zq.api.async_getlist_ap()).then(function (result) {
        clear(apList);
        var names = text(result, 'name').split('|').filter(function (n) { return n !== ''; });
        names.forEach(function (name) {
          apList.appendChild(zq.el('li', {'class': 'ap', text: name, on: {click: function () {
            $('net-ap').value = name;
            openSheet('device', 'printer-network');
          }}}));
        });
        apList.setAttribute('data-count', String(names.length));
      }, ignore);
    });

    // ---- Information and mode ----
    var infoPane = sheetPane('device', 'printer-info', 'Information', function () { if (area.get('printer')) readInfo(); });
    var about = group(infoPane, 'About the printer');
    var infoFields = {
      model: value(about, 'info-model', 'Model'),
      serial: value(about, 'info-serial', 'Serial number'),
      firmware: value(about, 'info-firmware', 'Firmware'),
      hardware: value(about, 'info-hardware', 'Hardware'),
      nozzles: value(about, 'info-nozzles', 'Nozzles'),
      height: value(about, 'info-height', 'Nozzle height (mm)'),
      preheat: value(about, 'info-preheat', 'Preheating'),
      module: value(about, 'info-module', 'Network module')
    };
    button(row(about), 'info-read', 'Read information');

    var mode = group(infoPane, 'Mode');
    var times = field(mode, 'info-times', 'Copies per job', 'text', {inputmode: 'numeric', size: '4', value: '1'});
    button(times.parentNode, 'info-times-set', 'Set');
    var exclusiveRow = row(mode);
    var exclusive = zq.el('input', {id: 'info-exclusive', type: 'checkbox'});
    exclusiveRow.appendChild(exclusive);
    exclusiveRow.appendChild(zq.el('label', {t: 'Exclusive mode: no other computer may control the printer',
                                            'for': 'info-exclusive'}));
    var controlRow = row(mode);
    button(controlRow, 'info-access', 'Take control');
    button(controlRow, 'info-keep', 'Keep control');
    button(controlRow, 'info-qrcode', 'Save QR code');

    function readInfo() {
      var control = $('info-read');
      var work = zq.api.async_read_printer_info().then(function (info) {
        zq.show(infoFields.serial, text(info, 'm_strSystemSN') || '-');
        zq.show(infoFields.firmware, text(info, 'm_nFirmwareVer') || '-');
        zq.show(infoFields.hardware, text(info, 'm_nHardwareVer') || '-');
        // A printer that never measured its nozzle height reports 0.
        var height = Number(text(info, 'm_dNozzleHeight'));
        zq.show(infoFields.height, text(info, 'm_dNozzleHeight') === '' || !isFinite(height) ? '-'
                                   : height > 0 ? height.toFixed(1) : t('Not measured'));
        return zq.api.async_get_current_info();
      }).then(function (current) {
        // The model's name from the program's model table ("async_get_printer_model" gives
        // only the page's key of it).
        zq.show(infoFields.model, text(current, 'ptype') || '-');
        return zq.api.async_get_wendlo_nozzle_num();
      }).then(function (nozzles) {
        zq.show(infoFields.nozzles, text(nozzles, 'nozzlenum') || '-');
        return zq.api.async_get_available_preheat();
      }).then(function (preheat) {
        var available = text(preheat, 'enable') === '1';
        zq.show(infoFields.preheat, t(available ? 'Available' : 'Not available'));
        return zq.api.async_get_wendlo_version();
      }).then(function (version) {
        var newer = text(version, 'newwendlover') === '1';
        // -1: no module answered (a printer on USB without one).
        var moduleVersion = Number(text(version, 'wendlover'));
        zq.show(infoFields.module, !(moduleVersion >= 0) ? t('Not available')
                : text(version, 'wendlover') + ' · ' + t(newer ? 'Several copies per job' : 'One copy per job'));
        times.disabled = !newer;
        $('info-times-set').disabled = !newer;
        infoPane.setAttribute('data-read', '1');
      });
      return act(control, 'Information', work).catch(ignore);
    }
    page.on('info-read', function () { if (linked()) readInfo(); });
    page.on('info-times-set', function () {
      var n = zq.check.integer(times.value, 1, 99);
      if (!checked('info-times', n, 'Copies per job')) return;
      act($('info-times-set'), 'Copies per job', zq.api.async_set_print_times({times: String(n)}))
        .then(function () { page.note('Copies per job', ': ' + n); }, ignore);
    });
    exclusive.addEventListener('change', function () {
      act(exclusive, 'Exclusive mode', zq.api.async_system_set_exclusive_mode({mode: exclusive.checked ? '1' : '0'}))
        .catch(function () { exclusive.checked = !exclusive.checked; });
    });
    page.on('info-access', function () {
      if (!linked()) return;
      act($('info-access'), 'Take control', zq.api.async_request_access_control())
        .then(function () { page.note('You control the printer'); }, ignore);
    });
    page.on('info-keep', function () {
      if (!linked()) return;
      act($('info-keep'), 'Keep control', zq.api.async_system_send_keepcontrol())
        .then(function () { page.note('Keep control'); }, ignore);
    });
    // No answer: the program locks the page while it draws and saves the picture.
    page.on('info-qrcode', function () {
      if (!linked()) return;
      zq.api.async_qrcode.send({sn: String(area.get('printer').psn || ''), device: String(area.get('printerModel') || '')});
    });

    // ---- Network settings ----
    var netPane = sheetPane('device', 'printer-network', 'Network', function (section) {
      // The status poll watches the module's link while this pane is open.
      if (visible.indexOf(section) < 0) zq.api.async_ap_check_status_start.send({});
      shown(section);
      if (area.get('printer')) readPassword();
    });
    onHidden(netPane, function () { zq.api.async_ap_check_status_end.send({}); });

    var naming = group(netPane, 'Printer name');
    var name = field(naming, 'net-name', 'Name', 'text', {maxlength: '32'});
    button(name.parentNode, 'net-name-set', 'Set');

    var access = group(netPane, 'Access password');
    var passwordState = value(access, 'net-pw-state', 'Access password');
    var privatePw = field(access, 'net-pw', 'New password', 'password', {maxlength: '8', autocomplete: 'off'});
    var accessRow = row(access);
    button(accessRow, 'net-pw-set', 'Set');
    button(accessRow, 'net-pw-clear', 'Remove the password');

    var join = group(netPane, 'Join an access point');
    var ap = field(join, 'net-ap', 'Access point', 'text', {maxlength: '32'});
    var apPw = field(join, 'net-ap-pw', 'Password', 'password', {maxlength: '64', autocomplete: 'off'});
    // A "fixed address" switch and its four addresses, ids "<prefix>-fixed", "<prefix>-ip", ...
    function fixedAddress(parent, prefix) {
      var line = row(parent);
      var box = zq.el('input', {id: prefix + '-fixed', type: 'checkbox'});
      line.appendChild(box);
      line.appendChild(zq.el('label', {t: 'Fixed address', 'for': box.id}));
      return {box: box, fields: {
        ip: field(parent, prefix + '-ip', 'Address', 'text', {size: '15'}),
        mask: field(parent, prefix + '-mask', 'Subnet mask', 'text', {size: '15'}),
        gate: field(parent, prefix + '-gate', 'Gateway', 'text', {size: '15'}),
        dns: field(parent, prefix + '-dns', 'DNS server', 'text', {size: '15'})
      }};
    }
    var apAddress = fixedAddress(join, 'net-ap');
    var fixed = apAddress.box, apFixed = apAddress.fields;
    button(row(join), 'net-ap-join', 'Join');

    var iface = group(netPane, 'Network interface');
    var kindRow = row(iface);
    kindRow.appendChild(zq.el('label', {t: 'Interface', 'for': 'net-kind'}));
    var kind = zq.el('select', {id: 'net-kind'}, [zq.el('option', {t: 'Wireless', value: '1'}),
                                                  zq.el('option', {t: 'Wired', value: '2'})]);
    kindRow.appendChild(kind);
    var ifaceSsid = value(iface, 'net-if-ssid', 'Network');
    var ifaceMac = value(iface, 'net-if-mac', 'Hardware address');
    var ifaceAddress = fixedAddress(iface, 'net-if');
    var ifaceStatic = ifaceAddress.box, ifaceFields = ifaceAddress.fields;
    var ifaceRow = row(iface);
    button(ifaceRow, 'net-if-read', 'Read');
    button(ifaceRow, 'net-if-set', 'Set');

    var mail = group(netPane, 'E-mail notices');
    var mailFields = {
      smtpServer: field(mail, 'net-mail-server', 'Mail server', 'text', {maxlength: '128'}),
      port: field(mail, 'net-mail-port', 'Port', 'text', {inputmode: 'numeric', size: '5'}),
      type: field(mail, 'net-mail-type', 'Encryption', 'text', {size: '8'}),
      username: field(mail, 'net-mail-user', 'User name', 'text', {maxlength: '128'}),
      password: field(mail, 'net-mail-password', 'Password', 'password', {maxlength: '128', autocomplete: 'off'}),
      recipient: field(mail, 'net-mail-recipient', 'Recipient', 'text', {maxlength: '128'})
    };
    var mailRow = row(mail);
    button(mailRow, 'net-mail-read', 'Read');
    button(mailRow, 'net-mail-test', 'Send a test');
    button(mailRow, 'net-mail-save', 'Save');

    function address(input) {
      var v = String(input.value).trim();
      var parts = v.split('.');
      var ok = parts.length === 4 && parts.every(function (p) { return /^\d{1,3}$/.test(p) && Number(p) <= 255; });
      return checked(input.id, ok ? v : null, 'Address') ? v : null;
    }
    function addresses(fields) {
      var out = {};
      var ok = Object.keys(fields).every(function (k) { return (out[k] = address(fields[k])) !== null; });
      return ok ? out : null;
    }
    page.on('net-name-set', function () {
      if (!linked()) return;
      var v = zq.check.text(name.value.trim(), 32);
      if (v === '') v = null;
      if (!checked('net-name', v, 'Printer name')) return;
      act($('net-name-set'), 'Printer name', zq.api.async_set_name({pname: v}))
        .then(refreshCurrent, ignore);
    });

    // The printer's access password is never put into the page: only whether there is one.
    // It lives in the Wi-Fi module, which the program reaches over USB only.
    function overUsb() { return !!area.get('printer') && area.get('printer').ptype === 'usb'; }
    function readPassword() {
      if (!overUsb()) {
        zq.show(passwordState, t('Only over USB'));
        passwordState.removeAttribute('data-set');
        return Promise.resolve();
      }
      return zq.api.async_get_privatepw().then(function (result) {
        var set = text(result, 'private_pw') !== '';
        zq.show(passwordState, t(set ? 'A password is set' : 'No password'));
        passwordState.setAttribute('data-set', set ? '1' : '0');
      }, function (error) { fail('Access password', error); });
    }
    function setPassword(control, pw) {
      if (!overUsb()) {
        fail('Access password', t('Only over USB'));
        return;
      }
      act(control, 'Access password', zq.api.async_set_privatepw({private_pw: pw})).then(function () {
        privatePw.value = '';
        return readPassword();
      }, ignore);
    }
    page.on('net-pw-set', function () {
      if (!linked()) return;
      // The printer keeps eight bytes; a longer one would be cut without a word.
      var pw = zq.check.text(privatePw.value, 8);
      if (pw === null || pw === '' || new TextEncoder().encode(pw).length > 8) {
        privatePw.classList.add('invalid');
        fail('Access password', t('One to eight characters'));
        return;
      }
      setPassword($('net-pw-set'), pw);
    });
    page.on('net-pw-clear', function () { if (linked()) setPassword($('net-pw-clear'), ''); });

    page.on('net-ap-join', function () {
      if (!linked()) return;
      var ssid = zq.check.text(ap.value, 32);
      if (ssid === '') ssid = null;
      if (!checked('net-ap', ssid, 'Access point')) return;
      var pw = zq.check.text(apPw.value, 64);
      if (!checked('net-ap-pw', pw, 'Password')) return;
      var request;
      if (fixed.checked) {
        var values = addresses(apFixed);
        if (!values) return;
        request = zq.api.async_set_ap_static(Object.assign({ap: ssid, ap_pw: pw}, values));
      } else {
        request = zq.api.async_set_ap({ap: ssid, ap_pw: pw});
      }
      act($('net-ap-join'), 'Join', request).then(function () {
        apPw.value = '';
        page.note('The printer joined the access point');
        join.setAttribute('data-joined', ssid);
      }, ignore);
    });

    // Only a network-generation printer has interfaces of its own to set.
    function newPrinter() { return current.getAttribute('data-new') === '1'; }
    page.on('net-if-read', function () {
      if (!linked()) return;
      act($('net-if-read'), 'Network interface', zq.api.async_get_linked_network_info({type: kind.value}))
        .then(function (info) {
          zq.show(ifaceSsid, text(info, 'ssid') || '-');
          zq.show(ifaceMac, text(info, 'mac') || '-');
          ifaceStatic.checked = text(info, 'state') === '1';
          Object.keys(ifaceFields).forEach(function (k) { ifaceFields[k].value = text(info, k); });
          netPane.setAttribute('data-if-read', kind.value);
        }, ignore);
    });
    page.on('net-if-set', function () {
      if (!linked()) return;
      if (!newPrinter()) {
        fail('Network interface', t('This printer sets its addresses when it joins an access point'));
        return;
      }
      var values = ifaceStatic.checked ? addresses(ifaceFields) : {ip: '', mask: '', gate: '', dns: ''};
      if (!values) return;
      act($('net-if-set'), 'Network interface', zq.api.async_set_linked_network_info(Object.assign({
        type: kind.value, state: ifaceStatic.checked ? '1' : '0'
      }, values))).then(function () {
        page.note('The interface was set');
        netPane.setAttribute('data-if-set', kind.value);
      }, ignore);
    });

    function mailSettings() {
      var out = {};
      var port = zq.check.integer(mailFields.port.value, 1, 65535);
      if (!checked('net-mail-port', port, 'Port')) return null;
      var ok = Object.keys(mailFields).every(function (k) {
        if (k === 'port') return true;
        out[k] = zq.check.text(mailFields[k].value, 128);
        return checked(mailFields[k].id, out[k], 'E-mail notices');
      });
      out.port = String(port);
      return ok ? out : null;
    }
    page.on('net-mail-read', function () {
      if (!linked()) return;
      act($('net-mail-read'), 'E-mail notices', zq.api.async_print_email_save_test({test: '1'}))
        .then(function (settings) {
          var names = {smtpServer: 'Server', port: 'Port', type: 'Type', username: 'User', recipient: 'Recipient'};
          Object.keys(names).forEach(function (k) { mailFields[k].value = text(settings, names[k]); });
          // The stored password stays with the printer.
          mailFields.password.value = '';
        }, ignore);
    });
    // The test is not answered: the program shows the printer's answer. A save is answered,
    // and its outcome is said here.
    function mailSend(test) {
      if (!linked()) return;
      var settings = mailSettings();
      if (!settings) return;
      var sent = zq.api.async_print_email_save_test(Object.assign({test: test}, settings));
      // The password went to the printer; the page does not keep it.
      mailFields.password.value = '';
      netPane.setAttribute('data-mail-sent', test);
      netPane.removeAttribute('data-mail-saved');
      if (test !== '2') {
        sent.catch(ignore);
        page.note('Sent to the printer');
        return;
      }
      act($('net-mail-save'), 'E-mail notices', sent).then(function () {
        page.note('The e-mail settings are saved');
        netPane.setAttribute('data-mail-saved', '1');
      }, function () { netPane.setAttribute('data-mail-saved', '0'); });
    }
    page.on('net-mail-test', function () { mailSend('0'); });
    page.on('net-mail-save', function () { mailSend('2'); });

    // ---- Live status ----
    var livePane = sheetPane('device', 'printer-status', 'Live status', function () { chart.draw(); });
    var now = group(livePane, 'Printer status');
    var live = {
      state: value(now, 'live-state', 'Status'),
      job: value(now, 'live-job', 'Job'),
      layer: value(now, 'live-layer', 'Layer'),
      left: value(now, 'live-left', 'Time left'),
      nozzle: value(now, 'live-nozzle', 'Nozzle (°C)'),
      bed: value(now, 'live-bed', 'Plate (°C)')
    };
    var progress = zq.el('progress', {id: 'live-progress', max: '100', value: '0'});
    row(now).appendChild(progress);
    var liveRow = row(now);
    button(liveRow, 'live-pause', 'Pause');
    button(liveRow, 'live-resume', 'Resume');
    button(liveRow, 'live-stop', 'Stop');

    // The temperatures over the last few minutes, drawn as two lines.
    var chart = (function () {
      var box = group(livePane, 'Temperatures');
      var svg = document.createElementNS(SVG, 'svg');
      svg.setAttribute('id', 'live-chart');
      svg.setAttribute('viewBox', '0 0 300 100');
      svg.setAttribute('class', 'live-chart');
      svg.setAttribute('role', 'img');
      var lines = {};
      ['nozzle', 'bed'].forEach(function (which) {
        var line = document.createElementNS(SVG, 'polyline');
        line.setAttribute('class', 'temp-' + which);
        line.setAttribute('fill', 'none');
        line.setAttribute('stroke-width', '2');
        svg.appendChild(line);
        lines[which] = line;
      });
      box.appendChild(svg);
      var legend = row(box);
      legend.appendChild(zq.el('span', {t: 'Nozzle', 'class': 'legend-nozzle'}));
      legend.appendChild(zq.el('span', {t: 'Plate', 'class': 'legend-bed'}));
      var samples = [];
      var MAX = 120;
      return {
        add: function (nozzle, bed) {
          samples.push({nozzle: nozzle, bed: bed});
          if (samples.length > MAX) samples.shift();
          this.draw();
        },
        draw: function () {
          var top = Math.max(50, Math.max.apply(null, samples.map(function (s) { return Math.max(s.nozzle, s.bed); })) + 10);
          ['nozzle', 'bed'].forEach(function (which) {
            var points = samples.map(function (s, i) {
              var x = samples.length > 1 ? (300 * i) / (samples.length - 1) : 0;
              return x.toFixed(1) + ',' + (100 - (100 * Math.max(0, s[which])) / top).toFixed(1);
            });
            lines[which].setAttribute('points', points.join(' '));
          });
          svg.setAttribute('data-samples', String(samples.length));
        }
      };
    })();

    function minutes(value) {
      var n = Number(value);
      if (!isFinite(n) || n <= 0) return '-';
      var h = Math.floor(n / 60), m = Math.round(n % 60);
      return (h > 0 ? h + ' h ' : '') + m + ' min';
    }
    var lastCode = null;
    function onStatus(status) {
      if (!status || typeof status !== 'object') return;
      var printer = status.PrinterStatus;
      if (printer && typeof printer === 'object' && printer.PrinterStatus !== undefined) {
        var code = Number(printer.PrinterStatus);
        live.state.setAttribute('data-code', String(code));
        var nozzle = Number(printer.NozzleTemperature), bed = Number(printer.FlatTemperature);
        if (code >= 0 && isFinite(nozzle) && isFinite(bed)) {
          zq.show(live.nozzle, nozzle.toFixed(1));
          zq.show(live.bed, bed.toFixed(1));
          chart.add(nozzle, bed);
        }
        // A linked printer that stops answering is unlinked by the program: say so in words.
        if (lastCode !== null && lastCode >= 0 && code < 0 && area.get('printer') && !area.get('unlinking')) lost();
        lastCode = code;
      }
      if (status.PrinterString && typeof status.PrinterString.Str === 'string') {
        zq.show(live.state, status.PrinterString.Str || '-');
      }
      var working = status.PrinterWorking;
      if (working && typeof working === 'object') {
        var busy = working.IsWorking === '1';
        // The progress byte is the part done.
        var done = busy ? Math.max(0, Math.min(100, Number(working.RemainPercent) || 0)) : 0;
        progress.value = done;
        progress.setAttribute('data-percent', String(done));
        zq.show(live.layer, busy ? String(working.CurLayer) : '-');
        zq.show(live.left, busy ? minutes(working.RemainTime) : '-');
        livePane.setAttribute('data-working', busy ? '1' : '0');
      }
      if (typeof status.jobName === 'string') zq.show(live.job, printers.jobName(status.jobName) || '-');
      // The printer or its link changed: a printer that was linked and is gone was lost.
      if (status.PrinterChange && typeof status.PrinterChange === 'object') {
        var before = !!area.get('printer');
        refreshCurrent().then(function () {
          if (before && !area.get('printer') && !area.get('unlinking')) lost();
        });
      }
    }
    function lost() {
      if (livePane.getAttribute('data-lost') === '1' && !area.get('printer')) return;
      livePane.setAttribute('data-lost', '1');
      livePane.setAttribute('data-working', '0');
      fail('Printer', t('The link to the printer was lost'));
      refreshCurrent();
    }
    document.addEventListener('zq-status', function (event) { onStatus(event.detail); });

    function control(id, what, call) {
      page.on(id, function () {
        if (!linked()) return;
        act($(id), what, call()).then(function () {
          livePane.setAttribute('data-done', id);
        }, ignore);
      });
    }
    control('live-pause', 'Pause', zq.fn.CallFunc_Printer_Pause);
    control('live-resume', 'Resume', zq.fn.CallFunc_Printer_Resume);
    control('live-stop', 'Stop', zq.fn.CallFunc_Printer_StopPrinting);

    page.onStart(function () { currentInfo(); });
  });
})();
