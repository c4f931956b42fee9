// Script of every screen of the console. It reaches the native side only through
// the invoke function of the global object that the shell injects before this
// script runs; every value of an answer enters the document as text.
'use strict';

// ==== Command calls =========================================================

// Taken once: invokeCommand(name[, args]) returns a promise of the answer, rejected
// with the error text.
const invokeCommand = (function () {
  const bridge = window.__QUOREL__;
  if (bridge && typeof bridge.invoke === 'function') return bridge.invoke.bind(bridge);
  return function () {
    return Promise.reject('command channel unavailable');
  };
})();

// ==== Shared helpers ========================================================

function escapeHtmlNotif(s) {
  if (s === null || s === undefined) return '';
  return String(s)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function formatTimestamp(ts) {
  if (ts === null || ts === undefined || ts === '') return '-';
  const d = new Date(ts);
  if (isNaN(d.getTime())) return String(ts);
  return d.toLocaleString('fr-FR', {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23'
  });
}

// One decimal, ties rounded up; the rounding is done on whole tenths so that
// 1150 gives 1.2K although 1.15 has no exact binary form.
function formatNumber(n) {
  if (n >= 1000000) return (Math.round(n / 100000) / 10).toFixed(1) + 'M';
  if (n >= 1000) return (Math.round(n / 100) / 10).toFixed(1) + 'K';
  return String(n);
}

function levelName(level) {
  switch (level) {
    case 1: return 'CRITICAL';
    case 2: return 'ERROR';
    case 3: return 'WARNING';
    case 4: return 'INFO';
    case 5: return 'VERBOSE';
    default: return 'AUDIT';
  }
}

// Markup of a pager. currentPage counts from 0; goToFn is the name of the
// screen's go-to-page function, called by the buttons with a page from 0.
function renderPagination(currentPage, totalPages, goToFn) {
  if (totalPages <= 1) return '';
  const last = totalPages - 1;
  const button = function (label, page, extra) {
    if (page === null) return '<button type="button" class="btn btn-sm" disabled>' + label + '</button>';
    const cls = extra ? 'btn btn-sm ' + extra : 'btn btn-sm';
    const action = extra === 'btn-primary' ? '' : ' onclick="' + goToFn + '(' + page + ')"';
    return '<button type="button" class="' + cls + '"' + action + '>' + label + '</button>';
  };
  const dots = '<span class="pagination-dots">...</span>';

  let start = Math.max(0, currentPage - 3);
  const end = Math.min(last, start + 6);
  start = Math.max(0, end - 6);

  let html = '<div class="pagination">';
  html += button('&#x276E;', currentPage <= 0 ? null : currentPage - 1);
  if (start > 0) {
    html += button('1', 0);
    if (start > 1) html += dots;
  }
  for (let p = start; p <= end; p++) {
    html += button(String(p + 1), p, p === currentPage ? 'btn-primary' : '');
  }
  if (end < last) {
    if (end < last - 1) html += dots;
    html += button(String(totalPages), last);
  }
  html += button('&#x276F;', currentPage >= last ? null : currentPage + 1);
  html += '</div>';
  return html;
}

function byId(id) {
  return document.getElementById(id);
}

// The text of an answer value or an error as the user reads it.
function answerText(value) {
  return value === null || value === undefined ? '' : String(value);
}

// An element holding only text; every answer value goes through here or through
// textContent, never into markup.
function textElement(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function smallButton(label, extraClass, action) {
  const button = textElement('button', extraClass ? 'btn btn-sm ' + extraClass : 'btn btn-sm', label);
  button.type = 'button';
  button.addEventListener('click', function () { action(button); });
  return button;
}

// ==== Sorted, paged table of the logs and threats screens ===================

// Splits a sort list value such as "event_id-desc" into its field and direction.
function splitSortValue(value) {
  const at = value.lastIndexOf('-');
  return { field: value.slice(0, at), dir: value.slice(at + 1) };
}

function compareValues(a, b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// A stable sort of a copy; records that compare equal keep the list's order in
// both directions.
function sortedCopy(list, keyOf, dir) {
  const sign = dir === 'asc' ? 1 : -1;
  return list.slice().sort(function (x, y) {
    return sign * compareValues(keyOf(x), keyOf(y));
  });
}

// The next value of a sort list after a click on the heading of `field`.
function nextSortValue(current, field) {
  const cur = splitSortValue(current);
  if (cur.field === field) return field + '-' + (cur.dir === 'desc' ? 'asc' : 'desc');
  return field + '-desc';
}

function lastPageOf(count, perPage) {
  return Math.max(0, Math.ceil(count / perPage) - 1);
}

function clampPage(page, count, perPage) {
  const p = Math.floor(Number(page));
  if (!(p > 0)) return 0;
  return Math.min(p, lastPageOf(count, perPage));
}

function numberKey(v) {
  return typeof v === 'number' ? v : 0;
}

// The steps of one screen's table, from the description `t`:
// - prefix: the ids of its elements, prefix + '-sort' (the sort list), '-info',
//   '-body' and '-pagination';
// - command and errorPrefix: the command that fetches the list (2000 records at
//   the most) and the console line's prefix when it fails;
// - listName and sortedName: the window members that keep the list in the
//   answer's order and in the chosen order;
// - page: get and set the screen's page number, counted from 0;
// - perPage and goToFn: the rows a page, and the name of the screen's go-to-page
//   function that the pager's buttons call;
// - keyOf(field): the sort key of a record for a field of the sort list;
// - unit and emptyText: the information line reads "first-last sur n " + unit,
//   or emptyText for an empty list when there is one;
// - row(record, index): the markup of a row, index counted in the sorted list.
function sortedPagedTable(t) {
  function renderPage() {
    const list = window[t.sortedName];
    const n = list.length;
    const pages = Math.max(1, Math.ceil(n / t.perPage));
    const first = t.page.get() * t.perPage;
    const shown = list.slice(first, first + t.perPage);
    byId(t.prefix + '-info').textContent = n === 0 && t.emptyText !== null
      ? t.emptyText
      : (first + 1) + '-' + (first + shown.length) + ' sur ' + n + ' ' + t.unit;
    let html = '';
    shown.forEach(function (record, i) { html += t.row(record, first + i); });
    byId(t.prefix + '-body').innerHTML = html;
    byId(t.prefix + '-pagination').innerHTML = renderPagination(t.page.get(), pages, t.goToFn);
  }

  // The page number stays, so a change of the sort list keeps the page shown.
  function sortAndRender() {
    const sort = splitSortValue(byId(t.prefix + '-sort').value);
    window[t.sortedName] = sortedCopy(window[t.listName], t.keyOf(sort.field), sort.dir);
    renderPage();
  }

  async function load() {
    try {
      const list = await invokeCommand(t.command, { count: 2000 });
      window[t.listName] = Array.isArray(list) ? list : [];
      t.page.set(0);
      sortAndRender();
    } catch (e) {
      console.error(t.errorPrefix, e);
    }
  }

  function setSort(field) {
    const select = byId(t.prefix + '-sort');
    select.value = nextSortValue(select.value, field);
    t.page.set(0);
    sortAndRender();
  }

  function goTo(page) {
    t.page.set(clampPage(page, window[t.sortedName].length, t.perPage));
    renderPage();
  }

  return { load: load, sortAndRender: sortAndRender, setSort: setSort, goTo: goTo, renderPage: renderPage };
}

// ==== Navigation ============================================================

const PAGE_LOADERS = {
  dashboard: function () { return loadDashboard(); },
  logs: function () { return loadLogs(); },
  threats: function () { return loadThreats(); },
  services: function () { return loadServices(); },
  rules: function () { return loadRules(); },
  config: function () { return loadConfig(); },
  support: function () { return ouvrirSupport(); }
};

function navItems() {
  return Array.prototype.slice.call(document.querySelectorAll('.nav-item[data-page]'));
}

function onNavClick(ev) {
  ev.preventDefault();
  const item = ev.currentTarget;
  const page = item.getAttribute('data-page');
  navItems().forEach(function (el) { el.classList.remove('active'); });
  item.classList.add('active');
  document.querySelectorAll('.page').forEach(function (el) { el.classList.remove('active'); });
  const screen = byId('page-' + page);
  if (screen) screen.classList.add('active');
  if (Object.prototype.hasOwnProperty.call(PAGE_LOADERS, page)) PAGE_LOADERS[page]();
}

// ==== Dashboard screen ======================================================

async function loadDashboard() {
  try {
    const d = await invokeCommand('get_dashboard');
    byId('dash-hostname').textContent = d.hostname;
    byId('dash-logs-count').textContent = formatNumber(d.logs_count);
    byId('dash-logs-size').textContent = megabytes(d.logs_file_size_mb);
    byId('dash-threats-count').textContent = formatNumber(d.threats_count);
    byId('dash-threats-size').textContent = megabytes(d.threats_file_size_mb);
    renderDashboardServices(d.services);
  } catch (e) {
    console.error('Dashboard error:', e);
  }
}

function megabytes(value) {
  if (typeof value !== 'number') throw new TypeError('size is not a number: ' + value);
  return value.toFixed(1) + ' MB';
}

function renderDashboardServices(services) {
  let html = '';
  services.forEach(function (svc) {
    const running = svc.running === true;
    html +=
      '<div class="dash-service">' +
      '<span class="service-dot ' + (running ? 'running' : 'stopped') + '"></span>' +
      '<div class="dash-service-text">' +
      '<div class="dash-service-name">' + escapeHtmlNotif(svc.display_name) + '</div>' +
      '<div class="dash-service-state">' + (running ? 'En cours' : 'Arrete') + '</div>' +
      '</div></div>';
  });
  byId('dash-services').innerHTML = html;
}

// ==== Logs screen ===========================================================

window._logs = [];
window._logsSorted = [];
let logsPage = 0;
const LOGS_PER_PAGE = 50;

const logsTable = sortedPagedTable({
  prefix: 'logs',
  command: 'get_recent_logs',
  errorPrefix: 'Logs error:',
  listName: '_logs',
  sortedName: '_logsSorted',
  page: { get: function () { return logsPage; }, set: function (p) { logsPage = p; } },
  perPage: LOGS_PER_PAGE,
  goToFn: 'logsGoTo',
  keyOf: function (field) {
    return field === 'timestamp'
      ? function (r) { return answerText(r.timestamp); }
      : function (r) { return numberKey(r[field]); };
  },
  unit: 'evenements',
  emptyText: null,
  row: function (r) {
    return '<tr>' +
      '<td>' + escapeHtmlNotif(formatTimestamp(r.timestamp)) + '</td>' +
      '<td>' + escapeHtmlNotif(r.log_name) + '</td>' +
      '<td><strong>' + escapeHtmlNotif(r.event_id) + '</strong></td>' +
      '<td>' + escapeHtmlNotif(r.provider_name) + '</td>' +
      '<td><span class="level-' + escapeHtmlNotif(r.level) + '">' + escapeHtmlNotif(levelName(r.level)) + '</span></td>' +
      '<td>' + escapeHtmlNotif(r.machine_name) + '</td>' +
      '</tr>';
  }
});

function loadLogs() { return logsTable.load(); }
function sortAndRenderLogs() { logsTable.sortAndRender(); }
function setLogSort(field) { logsTable.setSort(field); }
function logsGoTo(page) { logsTable.goTo(page); }
function renderLogsPage() { logsTable.renderPage(); }

// ==== Threats screen ========================================================

window._threats = [];
window._threatsSorted = [];
let threatsPage = 0;
const THREATS_PER_PAGE = 50;
const SEVERITY_ORDER = { critical: 0, high: 1, medium: 2, low: 3 };

function severityRank(severity) {
  const key = answerText(severity).toLowerCase();
  return Object.prototype.hasOwnProperty.call(SEVERITY_ORDER, key) ? SEVERITY_ORDER[key] : 99;
}

const threatsTable = sortedPagedTable({
  prefix: 'threats',
  command: 'get_recent_threats',
  errorPrefix: 'Threats error:',
  listName: '_threats',
  sortedName: '_threatsSorted',
  page: { get: function () { return threatsPage; }, set: function (p) { threatsPage = p; } },
  perPage: THREATS_PER_PAGE,
  goToFn: 'threatsGoTo',
  keyOf: function (field) {
    return field === 'severity'
      ? function (r) { return severityRank(r.severity); }
      : function (r) { return answerText(r.timestamp); };
  },
  unit: 'menaces',
  emptyText: 'Aucune menace detectee',
  row: function (t, index) {
    const severity = answerText(t.severity);
    const process = t.process === null || t.process === undefined || t.process === '' ? '-' : t.process;
    return '<tr class="threat-row" data-index="' + index + '">' +
      '<td>' + escapeHtmlNotif(formatTimestamp(t.timestamp)) + '</td>' +
      '<td><strong>' + escapeHtmlNotif(t.rule_name) + '</strong></td>' +
      '<td><span class="badge badge-' + escapeHtmlNotif(severity.toLowerCase()) + '">' + escapeHtmlNotif(severity) + '</span></td>' +
      '<td>' + escapeHtmlNotif(t.engine) + '</td>' +
      '<td>' + escapeHtmlNotif(t.category) + '</td>' +
      '<td>' + escapeHtmlNotif(process) + '</td>' +
      '</tr>';
  }
});

function loadThreats() { return threatsTable.load(); }
function sortAndRenderThreats() { threatsTable.sortAndRender(); }
function setThreatSort(field) { threatsTable.setSort(field); }
function threatsGoTo(page) { threatsTable.goTo(page); }
function renderThreatsPage() { threatsTable.renderPage(); }

function showThreatDetail(index) {
  const record = window._threatsSorted[index];
  if (!record) return;
  byId('threat-detail').classList.remove('hidden');
  byId('threat-detail-content').textContent = answerText(record.details);
}

// ==== Services screen =======================================================

async function loadServices() {
  await loadSenderStatus();
  checkUpdate();
  try {
    const services = await invokeCommand('get_service_status');
    const cards = [];
    services.forEach(function (svc) { cards.push.apply(cards, serviceCard(svc)); });
    byId('services-list').replaceChildren.apply(byId('services-list'), cards);
  } catch (e) {
    console.error('Services error:', e);
  }
}

// A service card and its message line. The unit name stays with the buttons as
// data; it is never written into script text.
function serviceCard(svc) {
  const name = answerText(svc.name);
  const running = svc.running === true;

  const card = textElement('div', 'service-card');
  card.dataset.service = name;
  const info = textElement('div', 'service-info');
  info.appendChild(textElement('span', 'service-dot ' + (running ? 'running' : 'stopped')));
  const text = textElement('div', 'service-text');
  text.appendChild(textElement('div', 'service-name', answerText(svc.display_name)));
  text.appendChild(textElement('div', 'service-unit', name + ' - ' + (running ? 'En cours' : 'Arrete')));
  info.appendChild(text);
  card.appendChild(info);

  const actions = textElement('div', 'service-actions');
  const act = function (fn) {
    return function (button) { fn(button.dataset.service); };
  };
  const buttons = running
    ? [smallButton('Redemarrer', '', act(restartService)), smallButton('Arreter', 'btn-danger', act(stopService))]
    : [smallButton('Demarrer', 'btn-success', act(startService))];
  buttons.forEach(function (b) {
    b.dataset.service = name;
    actions.appendChild(b);
  });
  card.appendChild(actions);

  const msg = textElement('div', 'service-msg');
  msg.id = 'msg-' + name;
  return [card, msg];
}

async function serviceAction(command, name) {
  try {
    const answer = await invokeCommand(command, { serviceName: name });
    showServiceMsg(name, answerText(answer), false);
    setTimeout(loadServices, 2000);
  } catch (e) {
    showServiceMsg(name, answerText(e), true);
  }
}

function restartService(name) { return serviceAction('restart_service_cmd', name); }
function stopService(name) { return serviceAction('stop_service_cmd', name); }
function startService(name) { return serviceAction('start_service_cmd', name); }

function showServiceMsg(name, msg, isError) {
  const line = byId('msg-' + name);
  if (!line) return;
  line.textContent = msg;
  line.style.color = isError ? 'var(--danger)' : 'var(--success)';
  line.style.fontSize = '12px';
  line.style.padding = '4px 0 8px 22px';
  setTimeout(function () { line.textContent = ''; }, 5000);
}

// The sender's last transmissions, one card each.

async function loadSenderStatus() {
  try {
    const status = await invokeCommand('get_sender_status');
    const sync = status.last_rules_sync;
    const cards = [
      renderStatusCard('POST /events', 'Logs systeme', status.last_logs_send),
      renderStatusCard('POST /events/mirovane', 'Menaces detectees', status.last_threats_send),
      sync
        ? statusCard(sync.success === true ? 'ok' : 'fail', 'GET /rules/sigma + /rules/yara',
                     'Sigma: ' + answerText(sync.sigma_count) + ' | YARA: ' + answerText(sync.yara_count) +
                       ' \u2014 ' + answerText(sync.message),
                     formatTimestamp(sync.timestamp))
        : renderStatusCard('GET /rules/*', 'Sync Regles', null)
    ];
    byId('sender-status').replaceChildren.apply(byId('sender-status'), cards);
  } catch (e) {
    console.error('Sender status error:', e);
  }
}

function renderStatusCard(endpoint, label, result) {
  if (!result) return statusCard('none', endpoint, label + ' \u2014 Aucun envoi', '-');
  return statusCard(result.success === true ? 'ok' : 'fail', endpoint,
                    label + ' \u2014 ' + answerText(result.message), formatTimestamp(result.timestamp));
}

function statusCard(dot, endpoint, message, time) {
  const card = textElement('div', 'status-card');
  card.appendChild(textElement('span', 'status-dot ' + dot));
  const text = textElement('div', 'status-text');
  text.appendChild(textElement('div', 'status-endpoint', endpoint));
  text.appendChild(textElement('div', 'status-message', message));
  card.appendChild(text);
  card.appendChild(textElement('div', 'status-time', answerText(time)));
  return card;
}

// The running version, and whether an offered version is newer than it;
// __versionCourante holds the version once read, null before.
let __versionCourante = null;

async function versionCourante() {
  if (__versionCourante !== null) return __versionCourante;
  try {
    const info = await invokeCommand('get_agent_version');
    const v = info ? info.version : null;
    __versionCourante = v === null || v === undefined || String(v) === '' ? null : String(v);
  } catch (e) {
    __versionCourante = null;
  }
  return __versionCourante;
}

// The numbers of a version text: "2.4.0-rc1" gives [2, 4, 0]; a piece that
// does not start with a number counts as 0.
function versionNumbers(text) {
  return String(text).trim().split('-')[0].split('.').map(function (piece) {
    const n = parseInt(piece, 10);
    return isNaN(n) ? 0 : n;
  });
}

function versionPlusRecente(candidate, courante) {
  if (candidate === null || candidate === undefined || candidate === '') return false;
  if (courante === null || courante === undefined || courante === '') return true;
  const a = versionNumbers(candidate);
  const b = versionNumbers(courante);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = i < a.length ? a[i] : 0;
    const y = i < b.length ? b[i] : 0;
    if (x !== y) return x > y;
  }
  return false;
}

// Only a version strictly newer than the running one counts, whatever the
// record or the server says.
async function majReellementDisponible(info) {
  if (!info || info.update_available !== true) return false;
  return versionPlusRecente(info.latest_version, await versionCourante());
}

// The update card.

function setUpdateStatus(kind, text) {
  const line = byId('update-status');
  line.className = kind ? 'update-status ' + kind : 'update-status';
  line.textContent = text;
}

function setUpdateActions(buttons) {
  const area = byId('update-actions');
  area.replaceChildren.apply(area, buttons);
}

function installButton(version) {
  return smallButton('Installer v' + answerText(version), 'btn-primary', installUpdate);
}

async function checkUpdate() {
  setUpdateStatus('', 'Verification...');
  try {
    const status = await invokeCommand('get_sender_status');
    const record = status ? status.last_update_check : null;
    if (await majReellementDisponible(record)) {
      setUpdateStatus('available', 'v' + answerText(record.latest_version) + ' disponible (detectee automatiquement)');
      setUpdateActions([installButton(record.latest_version), smallButton('Reverifier', '', forceCheckUpdate)]);
      return;
    }
  } catch (e) {
    // No usable record: the server is asked.
  }
  await serverUpdateCheck(false);
}

async function forceCheckUpdate() {
  setUpdateStatus('', 'Verification...');
  setUpdateActions([]);
  await serverUpdateCheck(true);
}

// Asks the server. `forced`: the buttons placed call forceCheckUpdate, and a
// failure offers "Reessayer".
async function serverUpdateCheck(forced) {
  const again = forced ? forceCheckUpdate : checkUpdate;
  let info;
  try {
    info = await invokeCommand('check_update_cmd');
  } catch (e) {
    setUpdateStatus('error', answerText(e));
    if (forced) setUpdateActions([smallButton('Reessayer', '', forceCheckUpdate)]);
    return;
  }
  if (await majReellementDisponible(info)) {
    let text = 'v' + answerText(info.latest_version) + ' disponible';
    if (typeof info.size_mb === 'number' && info.size_mb !== 0) text += ' (' + info.size_mb.toFixed(1) + ' MB)';
    setUpdateStatus('available', text);
    setUpdateActions([installButton(info.latest_version), smallButton(forced ? 'Reverifier' : 'Verifier', '', again)]);
  } else {
    setUpdateStatus('uptodate', 'v' + answerText(info ? info.current_version : null) + ' \u2014 A jour');
    setUpdateActions([smallButton('Verifier', '', again)]);
  }
}

async function installUpdate() {
  setUpdateStatus('installing', 'Telechargement et installation en cours...');
  setUpdateActions([]);
  try {
    const answer = await invokeCommand('install_update_cmd');
    setUpdateStatus('installing', answerText(answer));
    // The update script starts the console again once the package is installed.
    setTimeout(function () { window.close(); }, 2000);
  } catch (e) {
    setUpdateStatus('error', answerText(e));
    setUpdateActions([smallButton('Reessayer', '', checkUpdate)]);
  }
}

// ==== Rules screen ==========================================================

function ruleFileItems(files) {
  const list = Array.isArray(files) ? files : [];
  if (list.length === 0) return [textElement('li', 'rules-empty', 'Aucun fichier')];
  return list.map(function (name) { return textElement('li', 'rule-file', answerText(name)); });
}

async function loadRules() {
  try {
    const info = await invokeCommand('get_rules_info');
    const sigma = ruleFileItems(info.sigma_files);
    const yara = ruleFileItems(info.yara_files);
    byId('rules-sigma-count').textContent = answerText(info.sigma_count);
    byId('rules-yara-count').textContent = answerText(info.yara_count);
    byId('rules-sigma-list').replaceChildren.apply(byId('rules-sigma-list'), sigma);
    byId('rules-yara-list').replaceChildren.apply(byId('rules-yara-list'), yara);
  } catch (e) {
    console.error('Rules error:', e);
  }
}

function setRulesStatus(text, kind) {
  const line = byId('rules-status');
  line.className = kind ? 'rules-status ' + kind : 'rules-status';
  line.textContent = text;
}

async function syncRules() {
  const button = byId('sync-btn');
  button.disabled = true;
  button.textContent = 'Synchronisation...';
  setRulesStatus('', '');
  try {
    const result = await invokeCommand('sync_rules_cmd');
    const errors = Array.isArray(result.errors) ? result.errors : [];
    let text = 'Sigma: ' + answerText(result.sigma_downloaded) + ' regles, YARA: ' +
      answerText(result.yara_downloaded) + ' regles';
    if (errors.length > 0) text += ' | Erreurs: ' + errors.map(answerText).join(' ; ');
    setRulesStatus(text, errors.length > 0 ? 'warning' : 'success');
    loadRules();
  } catch (e) {
    setRulesStatus(answerText(e), 'danger');
  } finally {
    button.disabled = false;
    button.textContent = 'Synchroniser depuis le serveur';
  }
}

// ==== Configuration screen ==================================================

// The configuration gate. The password that opened it is kept only in this
// variable, for the guarded commands, until the gate closes; it is never
// written to storage, the console or the document.
let configUnlocked = false;
let configGatePassword = null;
let configStatusTimer = null;
let configLockTimer = null;

// The form's controls in the member order of the configuration record.
// `fallback` replaces a number field that is empty, unreadable or 0.
const CONFIG_FORM_FIELDS = [
  { id: 'cfg-server-url', member: 'server_url', kind: 'text' },
  { id: 'cfg-api-key', member: 'api_key', kind: 'text' },
  { id: 'cfg-verify-tls', member: 'verify_tls', kind: 'toggle' },
  { id: 'cfg-logs-enabled', member: 'logs_enabled', kind: 'toggle' },
  { id: 'cfg-logs-interval', member: 'logs_interval', kind: 'number', fallback: 30 },
  { id: 'cfg-logs-max-events', member: 'logs_max_events', kind: 'number', fallback: 5000 },
  { id: 'cfg-sigma-enabled', member: 'sigma_enabled', kind: 'toggle' },
  { id: 'cfg-yara-enabled', member: 'yara_enabled', kind: 'toggle' },
  { id: 'cfg-response-enabled', member: 'response_enabled', kind: 'toggle' },
  { id: 'cfg-response-prevention', member: 'response_prevention', kind: 'toggle' },
  { id: 'cfg-response-severity', member: 'response_severity', kind: 'list' },
  { id: 'cfg-sender-interval', member: 'sender_interval', kind: 'number', fallback: 10 },
  { id: 'cfg-sender-batch', member: 'sender_batch', kind: 'number', fallback: 100 },
  { id: 'cfg-sender-rules-sync', member: 'sender_rules_sync', kind: 'number', fallback: 3600 },
  { id: 'cfg-log-level', member: 'log_level', kind: 'list' },
  { id: 'cfg-admin-password', member: 'admin_password', kind: 'secret' }
];

async function loadConfig() {
  if (configUnlocked) return loadConfigFields();
  showConfigGate();
  setTimeout(function () { byId('config-password').focus(); }, 100);
}

async function unlockConfig() {
  const field = byId('config-password');
  const errorLine = byId('config-lock-error');
  const password = field.value;
  errorLine.classList.add('hidden');
  let accepted;
  try {
    accepted = await invokeCommand('check_config_password', { password: password });
  } catch (e) {
    errorLine.textContent = answerText(e);
    errorLine.classList.remove('hidden');
    return;
  }
  if (accepted !== true) {
    errorLine.textContent = 'Mot de passe incorrect';
    errorLine.classList.remove('hidden');
    field.value = '';
    field.focus();
    return;
  }
  configUnlocked = true;
  configGatePassword = password;
  field.value = '';  // the hidden gate keeps no copy
  byId('config-lock').classList.add('hidden');
  byId('config-form').classList.remove('hidden');
  await loadConfigFields();
}

function lockConfig() {
  configUnlocked = false;
  configGatePassword = null;
  if (configLockTimer !== null) {
    clearTimeout(configLockTimer);
    configLockTimer = null;
  }
  byId('cfg-admin-password').value = '';
  showConfigGate();
}

function showConfigGate() {
  byId('config-form').classList.add('hidden');
  byId('config-lock').classList.remove('hidden');
  byId('config-password').value = '';
  byId('config-lock-error').classList.add('hidden');
}

// tone: 'ok' or 'error' sets the colour; without one the colour stays.
function setConfigStatus(text, tone) {
  if (configStatusTimer !== null) {
    clearTimeout(configStatusTimer);
    configStatusTimer = null;
  }
  const line = byId('config-status');
  line.textContent = text;
  if (tone) {
    line.classList.toggle('config-status-ok', tone === 'ok');
    line.classList.toggle('config-status-error', tone === 'error');
  }
}

async function loadConfigFields() {
  let fields;
  try {
    fields = await invokeCommand('get_config_fields', { password: configGatePassword });
    fillConfigForm(fields);
  } catch (e) {
    setConfigStatus('Erreur: ' + answerText(e));
    return;
  }
  setConfigStatus('');
}

function fillConfigForm(fields) {
  CONFIG_FORM_FIELDS.forEach(function (f) {
    const el = byId(f.id);
    const value = fields[f.member];
    if (f.kind === 'text') el.value = answerText(value);
    else if (f.kind === 'toggle') el.checked = value === true;
    else if (f.kind === 'number') el.value = typeof value === 'number' ? String(value) : '';
    else if (f.kind === 'list') selectConfigOption(el, value);
    else el.value = '';
  });
}

// A value that none of the list's options carries is shown as an extra option
// of its own, so that a save without touching the list writes it back as it was.
function selectConfigOption(select, value) {
  Array.prototype.slice.call(select.querySelectorAll('option[data-extra]')).forEach(function (o) { o.remove(); });
  const text = answerText(value);
  const known = Array.prototype.some.call(select.options, function (o) { return o.value === text; });
  if (!known) {
    const extra = new Option(text, text);
    extra.setAttribute('data-extra', '');
    select.add(extra);
  }
  select.value = text;
}

function readConfigNumber(text, fallback) {
  const n = parseInt(text, 10);
  return isNaN(n) || n === 0 ? fallback : n;
}

function readConfigForm() {
  const fields = {};
  CONFIG_FORM_FIELDS.forEach(function (f) {
    const el = byId(f.id);
    if (f.kind === 'toggle') fields[f.member] = el.checked;
    else if (f.kind === 'number') fields[f.member] = readConfigNumber(el.value, f.fallback);
    else fields[f.member] = el.value;
  });
  return fields;
}

async function saveConfigFields() {
  const fields = readConfigForm();
  try {
    await invokeCommand('save_config_fields', { fields: fields, password: configGatePassword });
  } catch (e) {
    setConfigStatus('Erreur: ' + answerText(e), 'error');
    return;
  }
  setConfigStatus('Configuration sauvegardee !', 'ok');
  configStatusTimer = setTimeout(function () {
    configStatusTimer = null;
    byId('config-status').textContent = '';
  }, 3000);
  // The next access asks for the password that is then in force.
  if (fields.admin_password !== '' && configLockTimer === null) {
    configLockTimer = setTimeout(function () {
      configLockTimer = null;
      lockConfig();
    }, 3000);
  }
}

byId('config-password').addEventListener('keydown', function (ev) {
  if (ev.key !== 'Enter') return;
  ev.preventDefault();
  unlockConfig();
});

// ==== Support screen ========================================================

// The report is collected on entry; the one sent is the one shown.
window._supportDiagnostic = null;
let supportLinkReady = false;

async function ouvrirSupport() {
  const result = byId('support-resultat');
  result.textContent = '';
  result.className = '';
  let report = null;
  try {
    report = await invokeCommand('collecter_diagnostic');
  } catch (e) {
    report = null;
  }
  window._supportDiagnostic = typeof report === 'string' ? report : null;
  byId('support-diagnostic').textContent =
    window._supportDiagnostic !== null ? window._supportDiagnostic : '(diagnostic indisponible)';
  if (!supportLinkReady) {
    supportLinkReady = true;
    byId('support-voir').addEventListener('click', toggleSupportDiagnostic);
  }
}

function toggleSupportDiagnostic(ev) {
  ev.preventDefault();
  const block = byId('support-diagnostic');
  const link = byId('support-voir');
  if (block.classList.contains('hidden')) {
    block.classList.remove('hidden');
    link.textContent = 'Masquer';
  } else {
    block.classList.add('hidden');
    link.textContent = 'Voir ce qui sera envoyé';
  }
}

async function envoyerSupport() {
  const message = byId('support-commentaire').value.trim();
  const contact = byId('support-contact').value.trim();
  const attach = byId('support-joindre').checked;
  const result = byId('support-resultat');
  if (message.length < 5) {
    result.textContent = 'Merci de décrire brièvement le problème.';
    result.className = 'text-danger';
    return;
  }
  const button = byId('support-envoyer');
  button.disabled = true;
  button.textContent = 'Envoi…';
  result.textContent = '';
  result.className = '';
  try {
    const answer = await invokeCommand('envoyer_support', {
      commentaire: message,
      diagnostic: attach ? window._supportDiagnostic : null,
      contact: contact === '' ? null : contact
    });
    result.textContent = answerText(answer);
    result.className = 'text-success';
    byId('support-commentaire').value = '';
  } catch (e) {
    result.textContent = answerText(e);
    result.className = 'text-danger';
  } finally {
    button.disabled = false;
    button.textContent = 'Envoyer';
  }
}

// ==== Sidebar and header ====================================================

async function loadAgentVersionFooter() {
  try {
    const info = await invokeCommand('get_agent_version');
    byId('sidebar-version').textContent = 'v' + info.version;
    byId('sidebar-build').textContent = info.build_timestamp;
  } catch (e) {
    console.warn('agent version load failed:', e);
  }
}

// The update pill of the header.

async function refreshHeaderUpdatePill() {
  let offer = null;
  try {
    const status = await invokeCommand('get_sender_status');
    const record = status ? status.last_update_check : null;
    if (await majReellementDisponible(record)) offer = record.latest_version;
  } catch (e) {
    // Ignored: the server is asked.
  }
  if (offer === null) {
    try {
      const info = await invokeCommand('check_update_cmd');
      if (await majReellementDisponible(info)) offer = info.latest_version;
    } catch (e) {
      // Ignored: no pill.
    }
  }
  const pill = byId('header-update-pill');
  if (offer === null) {
    pill.classList.add('hidden');
  } else {
    byId('header-update-version').textContent = 'v' + answerText(offer);
    pill.classList.remove('hidden');
  }
}

async function installUpdateFromHeader() {
  const pill = byId('header-update-pill');
  pill.classList.add('hidden');
  try {
    await invokeCommand('install_update_cmd');
  } catch (e) {
    pill.classList.remove('hidden');
    window.alert('Update failed: ' + answerText(e));
  }
}

// The notification popover under the bell.

function initNotificationsPopover() {
  document.addEventListener('click', function (ev) {
    const popover = byId('notifications-popover');
    if (popover.classList.contains('hidden')) return;
    if (popover.contains(ev.target) || byId('notification-bell').contains(ev.target)) return;
    popover.classList.add('hidden');
  });
}

async function toggleNotificationsPopover(ev) {
  if (ev) ev.stopPropagation();
  const popover = byId('notifications-popover');
  const wasHidden = popover.classList.contains('hidden');
  popover.classList.toggle('hidden');
  if (wasHidden) await renderNotificationsPopover();
}

function popoverEmptyLine(text) {
  return '<div class="notifications-popover-empty">' + escapeHtmlNotif(text) + '</div>';
}

async function renderNotificationsPopover() {
  const listEl = byId('notifications-popover-list');
  let threats;
  try {
    threats = await invokeCommand('get_recent_threats', { count: 100 });
  } catch (e) {
    listEl.innerHTML = popoverEmptyLine('Erreur: ' + answerText(e));
    return;
  }
  if (!Array.isArray(threats)) threats = [];

  const n = threats.length;
  const countText = n > 99 ? '99+' : String(n);
  byId('notifications-popover-count').textContent = countText;
  const badge = byId('notification-count');
  if (n > 0) {
    badge.textContent = countText;
    badge.classList.remove('hidden');
  } else {
    badge.classList.add('hidden');
  }

  const newest = threats.slice(0, 8);
  if (newest.length === 0) {
    const dict = window._i18n || {};
    const empty = Object.prototype.hasOwnProperty.call(dict, 'notif.empty') ? dict['notif.empty'] : 'Aucune menace récente';
    listEl.innerHTML = popoverEmptyLine(empty);
    return;
  }

  let html = '';
  newest.forEach(function (t) {
    const title = answerText(t.rule_name) || answerText(t.details) || 'Menace';
    const severity = answerText(t.severity).toLowerCase() || 'low';
    const time = t.timestamp ? formatThreatTimestampNotif(t.timestamp) : '';
    html +=
      '<div class="notif-item">' +
      '<div class="notif-item-title">' + escapeHtmlNotif(title) + '</div>' +
      '<div class="notif-item-meta">' +
      '<span class="notif-item-severity ' + escapeHtmlNotif(severity) + '">' + escapeHtmlNotif(severity) + '</span>' +
      '<span class="notif-item-time">' + escapeHtmlNotif(time) + '</span>' +
      '</div></div>';
  });
  listEl.innerHTML = html;
}

function formatThreatTimestampNotif(ts) {
  const d = new Date(ts);
  if (isNaN(d.getTime())) return answerText(ts);
  return d.toLocaleString();
}

function navigateAndClosePopover(page) {
  byId('notifications-popover').classList.add('hidden');
  const item = navItems().find(function (el) { return el.getAttribute('data-page') === page; });
  if (item) item.click();
}

// ==== Start =================================================================

function setupMonitoringScreens() {
  byId('logs-sort').addEventListener('change', sortAndRenderLogs);
  byId('threats-sort').addEventListener('change', sortAndRenderThreats);
  document.querySelectorAll('#logs-table th.sortable').forEach(function (th) {
    th.addEventListener('click', function () { setLogSort(th.getAttribute('data-sort')); });
  });
  document.querySelectorAll('#threats-table th.sortable').forEach(function (th) {
    th.addEventListener('click', function () { setThreatSort(th.getAttribute('data-sort')); });
  });
  byId('threats-body').addEventListener('click', function (ev) {
    const row = ev.target.closest('tr.threat-row');
    if (row) showThreatDetail(Number(row.getAttribute('data-index')));
  });
  byId('notification-bell').addEventListener('click', toggleNotificationsPopover);
  byId('notifications-popover-list').addEventListener('click', function (ev) {
    if (ev.target.closest('.notif-item')) navigateAndClosePopover('threats');
  });
  byId('notifications-see-all').addEventListener('click', function (ev) {
    ev.preventDefault();
    navigateAndClosePopover('threats');
  });
}

navItems().forEach(function (item) { item.addEventListener('click', onNavClick); });
setupMonitoringScreens();
setInterval(function () {
  if (byId('page-dashboard').classList.contains('active')) loadDashboard();
}, 5000);

document.addEventListener('DOMContentLoaded', function () {
  initI18n();
  loadAgentVersionFooter();
  refreshHeaderUpdatePill();
  setInterval(refreshHeaderUpdatePill, 300000);
  initNotificationsPopover();
  loadDashboard();
});
