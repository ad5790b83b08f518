// The printer sheet's first panes: the printer list (USB, network, the user's own list, the
// access points the printer's Wi-Fi module sees), the linked printer's information and mode,
// its network settings and its live status with a small temperature chart.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, act = page.act, fail = page.fail;
  var checked = page.checked, ignore = page.ignore;
  var SVG = 'http://www.w3.org/2000/svg';

  // Requests the handlers never answer: the page sends them and goes on.
  function send(method, params) { zq.request(method, params || {}).catch(ignore); }
  // The list page tells the status poll not to link a USB printer by itself meanwhile.
  var LIST_PAGE = {'list-enter': 220, 'list-leave': 221};
  function listPage(which) { send('async_call_function', {ID: String(LIST_PAGE[which])}); }

  // ---- Building blocks (every text goes through its key) ----
  function node(tag, attrs) {
    var element = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (name) { element.setAttribute(name, attrs[name]); });
    return element;
  }
  function make(tag, key, attrs) {
    var element = node(tag, attrs);
    element.setAttribute('data-t', key);
    element.textContent = t(key);
    return element;
  }
  function group(section, key) {
    var box = node('div', {'class': 'link-group'});
    box.appendChild(make('h3', key));
    section.appendChild(box);
    return box;
  }
  function row(parent) {
    var line = node('div', {'class': 'row'});
    parent.appendChild(line);
    return line;
  }
  function button(parent, id, key) {
    var element = make('button', key, {id: id, type: 'button'});
    parent.appendChild(element);
    return element;
  }
  function field(parent, id, key, type, attrs) {
    var line = row(parent);
    line.appendChild(make('label', key, {'for': id}));
    var input = node('input', Object.assign({id: id, type: type || 'text'}, attrs || {}));
    line.appendChild(input);
    return input;
  }
  function value(parent, id, key) {
    var line = row(parent);
    line.appendChild(make('span', key, {'class': 'what'}));
    var output = node('span', {id: id, 'class': 'value'});
    output.textContent = '-';
    line.appendChild(output);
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
  function linked() {
    if (state.printer) return true;
    fail('Printer', t('No printer linked'));
    return false;
  }
  // Refreshes the printer panel's and this sheet's view of the linked printer.
  function refreshCurrent() {
    var done = page.printers && page.printers.current ? page.printers.current() : Promise.resolve();
    return Promise.resolve(done).then(currentInfo, currentInfo);
  }

  // ---- The printer list ----
  var listPane = page.sheetPane('device', 'printer-list', 'Printer list', function (section) {
    if (visible.indexOf(section) < 0) listPage('list-enter');
    shown(section);
    currentInfo();
  });
  onHidden(listPane, function () { listPage('list-leave'); });

  var find = group(listPane, 'Find a printer');
  var findRow = row(find);
  button(findRow, 'link-search-usb', 'USB printers');
  button(findRow, 'link-search-lan', 'Network printers');
  button(findRow, 'link-search-custom', 'My printers');
  var password = field(find, 'link-password', 'Password', 'password', {maxlength: '32', autocomplete: 'off'});
  var found = node('ul', {id: 'link-list', 'class': 'link-list'});
  find.appendChild(found);

  var byAddress = group(listPane, 'Add a network printer by its address');
  var addressRow = row(byAddress);
  addressRow.appendChild(make('label', 'Address', {'for': 'link-ip1'}));
  var octets = [1, 2, 3, 4].map(function (n) {
    var input = node('input', {id: 'link-ip' + n, type: 'text', inputmode: 'numeric', size: '3', maxlength: '3'});
    addressRow.appendChild(input);
    return input;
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
  var currentRow = row(current);
  button(currentRow, 'link-unlink', 'Unlink').disabled = true;

  var aps = group(listPane, 'Access points the printer sees');
  button(row(aps), 'link-search-ap', 'List access points');
  var apList = node('ul', {id: 'link-ap-list', 'class': 'link-list'});
  aps.appendChild(apList);

  function printerLabel(printer) {
    return zq.decodeText(text(printer, 'pname')) + ' (' + text(printer, 'psn') + ')';
  }
  // Shows one list: a link button per printer, adding to or removing from the user's list.
  function showPrinters(list, kind) {
    clear(found);
    found.setAttribute('data-kind', kind);
    var printers = (Array.isArray(list) ? list : []).filter(function (p) { return p && typeof p === 'object'; });
    if (printers.length === 0) found.appendChild(make('li', 'No printer found'));
    printers.forEach(function (printer) {
      var item = node('li', {'data-psn': text(printer, 'psn')});
      var name = node('span', {'class': 'name'});
      name.textContent = printerLabel(printer);
      item.appendChild(name);
      var link = make('button', 'Link', {'class': 'link', type: 'button'});
      // A stored printer that did not answer the search cannot be linked now.
      link.disabled = text(printer, 'ponline') === '0';
      link.addEventListener('click', function () { linkPrinter(printer, kind, link); });
      item.appendChild(link);
      if (kind === 'wifi') {
        var add = make('button', 'Add to my printers', {'class': 'add', type: 'button'});
        add.addEventListener('click', function () {
          act(add, 'My printers', zq.api.async_add_to_custom({
            psn: text(printer, 'psn'), pname: zq.decodeText(text(printer, 'pname')),
            ptype_num: text(printer, 'ptype_num') || '0'
          })).then(function () { add.disabled = true; }, ignore);
        });
        item.appendChild(add);
      }
      if (kind === 'custom') {
        var remove = make('button', 'Remove', {'class': 'remove', type: 'button'});
        remove.addEventListener('click', function () {
          act(remove, 'My printers', zq.api.async_remove_from_custom({psn: text(printer, 'psn')}))
            .then(function () { item.parentNode.removeChild(item); }, ignore);
        });
        item.appendChild(remove);
      }
      found.appendChild(item);
    });
    found.setAttribute('data-count', String(printers.length));
  }
  function search(button, kind, methods) {
    // While the program lists it links nothing: the entries shown so far wait for the new list.
    Array.prototype.forEach.call(found.querySelectorAll('button'), function (b) { b.disabled = true; });
    var all = [];
    var chain = methods.reduce(function (previous, method) {
      return previous.then(function () {
        return zq.request(method, {}).then(function (result) {
          (Array.isArray(result) ? result : []).forEach(function (p) {
            if (p && !all.some(function (known) { return known.psn === p.psn; })) all.push(p);
          });
        });
      });
    }, Promise.resolve());
    act(button, 'Printers', chain).then(function () { showPrinters(all, kind); }, ignore);
  }
  page.on('link-search-usb', function () { search($('link-search-usb'), 'usb', ['async_getlist_usb']); });
  // The user's list first: that search also records every printer found, which linking needs.
  page.on('link-search-lan', function () {
    search($('link-search-lan'), 'wifi', ['async_getlist_wifi_custom', 'async_getlist_wifi']);
  });
  page.on('link-search-custom', function () {
    search($('link-search-custom'), 'custom', ['async_getlist_wifi_custom']);
  });

  function linkPrinter(printer, kind, control) {
    var pw = zq.check.text(password.value, 32);
    if (!checked('link-password', pw, 'Password')) return;
    var method = kind === 'usb' ? 'async_connect_usb' : 'async_connect_wifi';
    act(control, 'Link', zq.request(method, {psn: text(printer, 'psn'), pw: pw})).then(function () {
      // The password is not kept in the page once it was used.
      password.value = '';
      livePane.removeAttribute('data-lost');
      lastCode = null;
      return refreshCurrent();
    }, ignore);
  }
  // An unlink the user asked for is no lost link.
  page.on('link-unlink', function () {
    state.unlinking = true;
    var usb = state.printer && state.printer.ptype === 'usb';
    act($('link-unlink'), 'Unlink', zq.request(usb ? 'async_disconnect_usb' : 'async_disconnect_wifi', {}))
      .then(refreshCurrent, ignore).then(function () { state.unlinking = false; });
  });

  function octet(input) {
    var n = zq.check.integer(input.value, 0, 255);
    return checked(input.id, n, 'Address') ? n : null;
  }
  page.on('link-add-ip', function () {
    var values = octets.map(octet);
    if (values.some(function (n) { return n === null; })) return;
    act($('link-add-ip'), 'Add to my printers', zq.api.async_add_to_custom_ip({
      ip1: String(values[0]), ip2: String(values[1]), ip3: String(values[2]), ip4: String(values[3])
    })).then(function () {
      search($('link-search-custom'), 'custom', ['async_getlist_wifi_custom']);
    }, ignore);
  });

  function currentInfo() {
    if (!state.printer) {
      Object.keys(currentFields).forEach(function (name) { zq.show(currentFields[name], '-'); });
      $('link-unlink').disabled = true;
      current.removeAttribute('data-psn');
      return Promise.resolve();
    }
    $('link-unlink').disabled = false;
    return zq.api.async_get_current_info().then(function (info) {
      Object.keys(currentFields).forEach(function (name) {
        var shown = text(info, name);
        zq.show(currentFields[name], name === 'pname' ? zq.decodeText(shown) : shown || '-');
      });
      current.setAttribute('data-psn', text(info, 'psn'));
      current.setAttribute('data-new', text(info, 'ssid_isNewPrinter'));
      state.printerModel = text(info, 'ptype');
    }, function (error) { fail('Linked printer', error); });
  }

  // The module answers one search at a time; names and states come joined by "|".
  page.on('link-search-ap', function () {
    if (!linked()) return;
    act($('link-search-ap'), 'Access points', zq.api.async_getlist_ap()).then(function (result) {
      clear(apList);
      var names = text(result, 'name').split('|').filter(function (n) { return n !== ''; });
      names.forEach(function (name) {
        var item = node('li', {'class': 'ap'});
        item.textContent = name;
        item.addEventListener('click', function () {
          $('net-ap').value = name;
          page.openSheet('device', 'printer-network');
        });
        apList.appendChild(item);
      });
      apList.setAttribute('data-count', String(names.length));
    }, ignore);
  });

  // ---- Information and mode ----
  var infoPane = page.sheetPane('device', 'printer-info', 'Information', function () { if (state.printer) readInfo(); });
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
  var exclusive = node('input', {id: 'info-exclusive', type: 'checkbox'});
  exclusiveRow.appendChild(exclusive);
  exclusiveRow.appendChild(make('label', 'Exclusive mode: no other computer may control the printer',
                                {'for': 'info-exclusive'}));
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
      var height = Number(text(info, 'm_dNozzleHeight'));
      zq.show(infoFields.height, isFinite(height) && text(info, 'm_dNozzleHeight') !== '' ? height.toFixed(1) : '-');
      return zq.api.async_get_printer_model();
    }).then(function (model) {
      zq.show(infoFields.model, text(model, 'model') || '-');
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
      zq.show(infoFields.module, text(version, 'wendlover') + ' · ' + t(newer ? 'Several copies per job' : 'One copy per job'));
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
      .then(function () { page.note(t('Copies per job') + ': ' + n); }, ignore);
  });
  exclusive.addEventListener('change', function () {
    act(exclusive, 'Exclusive mode', zq.api.async_system_set_exclusive_mode({mode: exclusive.checked ? '1' : '0'}))
      .catch(function () { exclusive.checked = !exclusive.checked; });
  });
  page.on('info-access', function () {
    if (!linked()) return;
    act($('info-access'), 'Take control', zq.api.async_request_access_control())
      .then(function () { page.note(t('You control the printer')); }, ignore);
  });
  page.on('info-keep', function () {
    if (!linked()) return;
    act($('info-keep'), 'Keep control', zq.api.async_system_send_keepcontrol())
      .then(function () { page.note(t('Keep control')); }, ignore);
  });
  // No answer: the program locks the page while it draws and saves the picture.
  page.on('info-qrcode', function () {
    if (!linked()) return;
    send('async_qrcode', {sn: String(state.printer.psn || ''), device: String(state.printerModel || '')});
  });

  // ---- Network settings ----
  var netPane = page.sheetPane('device', 'printer-network', 'Network', function (section) {
    // The status poll watches the module's link while this pane is open.
    if (visible.indexOf(section) < 0) send('async_ap_check_status_start');
    shown(section);
    if (state.printer) readPassword();
  });
  onHidden(netPane, function () { send('async_ap_check_status_end'); });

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
    var box = node('input', {id: prefix + '-fixed', type: 'checkbox'});
    line.appendChild(box);
    line.appendChild(make('label', 'Fixed address', {'for': box.id}));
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
  kindRow.appendChild(make('label', 'Interface', {'for': 'net-kind'}));
  var kind = node('select', {id: 'net-kind'});
  kind.appendChild(make('option', 'Wireless', {value: '1'}));
  kind.appendChild(make('option', 'Wired', {value: '2'}));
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
  function overUsb() { return !!state.printer && state.printer.ptype === 'usb'; }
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
      page.note(t('The printer joined the access point'));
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
      page.note(t('The interface was set'));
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
      page.note(t('Sent to the printer'));
      return;
    }
    act($('net-mail-save'), 'E-mail notices', sent).then(function () {
      page.note(t('The e-mail settings are saved'));
      netPane.setAttribute('data-mail-saved', '1');
    }, function () { netPane.setAttribute('data-mail-saved', '0'); });
  }
  page.on('net-mail-test', function () { mailSend('0'); });
  page.on('net-mail-save', function () { mailSend('2'); });

  // ---- Live status ----
  var livePane = page.sheetPane('device', 'printer-status', 'Live status', function () { chart.draw(); });
  var now = group(livePane, 'Printer status');
  var live = {
    state: value(now, 'live-state', 'Status'),
    job: value(now, 'live-job', 'Job'),
    layer: value(now, 'live-layer', 'Layer'),
    left: value(now, 'live-left', 'Time left'),
    nozzle: value(now, 'live-nozzle', 'Nozzle (°C)'),
    bed: value(now, 'live-bed', 'Plate (°C)')
  };
  var progress = node('progress', {id: 'live-progress', max: '100', value: '0'});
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
      line.setAttribute('stroke', which === 'nozzle' ? '#e0603a' : '#3a8be0');
      line.setAttribute('stroke-width', '2');
      svg.appendChild(line);
      lines[which] = line;
    });
    box.appendChild(svg);
    var legend = row(box);
    legend.appendChild(make('span', 'Nozzle', {'class': 'legend-nozzle'}));
    legend.appendChild(make('span', 'Plate', {'class': 'legend-bed'}));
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
      if (lastCode !== null && lastCode >= 0 && code < 0 && state.printer && !state.unlinking) lost();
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
    if (typeof status.jobName === 'string') zq.show(live.job, zq.decodeText(status.jobName) || '-');
    // The printer or its link changed: a printer that was linked and is gone was lost.
    if (status.PrinterChange && typeof status.PrinterChange === 'object') {
      var before = !!state.printer;
      refreshCurrent().then(function () {
        if (before && !state.printer && !state.unlinking) lost();
      });
    }
  }
  function lost() {
    if (livePane.getAttribute('data-lost') === '1' && !state.printer) return;
    livePane.setAttribute('data-lost', '1');
    livePane.setAttribute('data-working', '0');
    fail('Printer', t('The link to the printer was lost'));
    refreshCurrent();
  }
  document.addEventListener('zq-status', function (event) { onStatus(event.detail); });

  function control(id, what, call) {
    page.on(id, function () {
      if (!linked()) return;
      act($(id), what, zq.callFunction(call)).then(function () {
        livePane.setAttribute('data-done', id);
      }, ignore);
    });
  }
  control('live-pause', 'Pause', 204);
  control('live-resume', 'Resume', 205);
  control('live-stop', 'Stop', 202);

  // ---- Printer controls: filament, homing, calibration, materials ----
  var controlsPane = page.sheetPane('device', 'printer-controls', 'Controls', ignore);
  var filament = row(group(controlsPane, 'Filament'));
  button(filament, 'ctl-extrude', 'Load filament');
  button(filament, 'ctl-withdraw', 'Unload filament');
  button(filament, 'ctl-material-stop', 'Stop the filament');
  var machine = row(group(controlsPane, 'Printer'));
  button(machine, 'ctl-init', 'Home the printer');
  button(machine, 'ctl-print-page', 'Mark models outside the plate');
  button(machine, 'ctl-print-page-exit', 'Release the printer');
  var calibration = row(group(controlsPane, 'Calibration'));
  button(calibration, 'ctl-calibrate', 'Start calibrating');
  button(calibration, 'ctl-calibrate-exit', 'End calibrating');
  button(calibration, 'ctl-vertical-reset', 'Reset the vertical calibration');
  // Importing a material file is in the Materials tab, beside the list it changes.
  var materials = row(group(controlsPane, 'Materials'));
  button(materials, 'ctl-material-edit', 'Edit materials');
  var CALLS = {
    'ctl-extrude': 208, 'ctl-withdraw': 209, 'ctl-material-stop': 210, 'ctl-init': 213,
    'ctl-print-page': 207, 'ctl-print-page-exit': 206, 'ctl-calibrate': 211, 'ctl-calibrate-exit': 212,
    'ctl-vertical-reset': 214, 'ctl-material-edit': 216
  };
  // The program's own work; the others need a linked printer.
  var OFFLINE = {'ctl-print-page': true, 'ctl-print-page-exit': true, 'ctl-material-edit': true};
  Object.keys(CALLS).forEach(function (id) {
    page.on(id, function () {
      if (!OFFLINE[id] && !linked()) return;
      act($(id), 'Printer controls', zq.callFunction(CALLS[id])).then(function () {
        controlsPane.setAttribute('data-done', id);
        page.note(t('Done'));
      }, ignore);
    });
  });

  page.onStart(function () { currentInfo(); });
})();
