// French and English texts of the navigation, the header and the configuration
// toolbar. Every other text of the page is fixed and does not follow the language.
(function () {
  'use strict';

  var STORAGE_KEY = 'quorel.lang';

  window._i18n_dicts = {
    en: {
      'nav.dashboard': 'Dashboard',
      'nav.logs': 'Logs window',
      'nav.threats': 'Threats',
      'nav.services': 'Services management',
      'nav.rules': 'Detection rules',
      'nav.config': 'Configuration',
      'header.search': 'Search resources, IP addresses, hashes...',
      'header.update': 'Update',
      'notif.title': 'Notifications',
      'notif.empty': 'No recent threats',
      'notif.see_all': 'See all threats →',
      'config.save': 'Save changes',
      'config.reload': 'Reload',
      'config.lock': 'Lock'
    },
    fr: {
      'nav.dashboard': 'Tableau de bord',
      'nav.logs': 'Journaux',
      'nav.threats': 'Menaces',
      'nav.services': 'Gestion des services',
      'nav.rules': 'Règles de détection',
      'nav.config': 'Configuration',
      'header.search': 'Rechercher ressources, adresses IP, hashes...',
      'header.update': 'Mettre à jour',
      'notif.title': 'Notifications',
      'notif.empty': 'Aucune menace récente',
      'notif.see_all': 'Voir toutes les menaces →',
      'config.save': 'Enregistrer',
      'config.reload': 'Recharger',
      'config.lock': 'Verrouiller'
    }
  };
  window._i18n_lang = 'en';
  window._i18n = window._i18n_dicts.en;

  // Local storage may be unavailable; the language then simply is not remembered.
  function readStored() {
    try {
      return window.localStorage.getItem(STORAGE_KEY);
    } catch (e) {
      return null;
    }
  }

  function writeStored(lang) {
    try {
      window.localStorage.setItem(STORAGE_KEY, lang);
    } catch (e) {
      /* not remembered */
    }
  }

  function lookup(key) {
    var dict = window._i18n;
    if (dict && Object.prototype.hasOwnProperty.call(dict, key)) return dict[key];
    return undefined;
  }

  function detectBrowserLang() {
    var nav = window.navigator || {};
    var lang = String(nav.language || nav.userLanguage || 'en').toLowerCase();
    return lang.indexOf('fr') === 0 ? 'fr' : 'en';
  }

  function applyI18n() {
    var pairs = [
      ['data-i18n', function (el, text) { el.textContent = text; }],
      ['data-i18n-placeholder', function (el, text) { el.setAttribute('placeholder', text); }],
      ['data-i18n-title', function (el, text) { el.setAttribute('title', text); }]
    ];
    pairs.forEach(function (pair) {
      var attr = pair[0];
      var nodes = document.querySelectorAll('[' + attr + ']');
      for (var i = 0; i < nodes.length; i++) {
        var text = lookup(nodes[i].getAttribute(attr));
        if (text !== undefined) pair[1](nodes[i], text);
      }
    });
  }

  function setLang(lang) {
    if (lang !== 'fr' && lang !== 'en') lang = 'en';
    window._i18n_lang = lang;
    window._i18n = window._i18n_dicts[lang];
    writeStored(lang);
    applyI18n();
    var buttons = document.querySelectorAll('.lang-btn');
    for (var i = 0; i < buttons.length; i++) {
      buttons[i].classList.toggle('active', buttons[i].getAttribute('data-lang') === lang);
    }
  }

  function initI18n() {
    var stored = readStored();
    setLang(stored === 'fr' || stored === 'en' ? stored : detectBrowserLang());
  }

  window.initI18n = initI18n;
  window.detectBrowserLang = detectBrowserLang;
  window.setLang = setLang;
  window.applyI18n = applyI18n;
})();
