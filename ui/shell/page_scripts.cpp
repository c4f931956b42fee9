/*
 * Holds the page's half of the command channel as script text and fills in the values of a run. In
 * the page, invoke makes a promise, registers its two callbacks under fresh numbers and hands the
 * call to post, which encodes the arguments and sends them by fetch or, after a failed fetch, by
 * script message. Both ways end in settle, which parses the answer and calls the callback for
 * success or failure. The channel script has to run before the global object script, which reads
 * the object it defines.
 */
#include "ui/shell/page_scripts.hpp"

#include "common/core/json.hpp"

namespace quorel {
namespace {

// Sends each call as a POST to the channel scheme; the first time such a send
// fails, this call and every later one go through the web view's
// script-message interface instead. Answers arrive as JSON text and are
// parsed here, so their members keep their order.
constexpr std::string_view kChannelTemplate = R"js((function () {
  'use strict';
  const KEY = @KEY@;
  const OS_NAME = @OS@;
  // The name travels in the query, where no URL parser rewrites it.
  const CHANNEL = 'quorel-ipc://localhost/?';
  const send = window.fetch.bind(window);
  let viaMessages = false;

  // Two one-shot functions per call, named by numbers unique in this page;
  // calling either removes both, so a call settles at most once.
  const pending = new Map();
  let lastId = 0;

  function callbacks(resolve, reject) {
    const ok = ++lastId;
    const err = ++lastId;
    const clear = () => {
      pending.delete(ok);
      pending.delete(err);
    };
    pending.set(ok, (v) => { clear(); resolve(v); });
    pending.set(err, (v) => { clear(); reject(v); });
    return [ok, err];
  }

  function settle(ok, err, success, text) {
    let value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      value = String(text);
      success = false;
    }
    const fn = pending.get(success ? ok : err);
    if (fn) fn(value);
  }

  function encode(args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { type: 'application/octet-stream', body: bytes };
    }
    return { type: 'application/json', body: JSON.stringify(args == null ? {} : args) };
  }

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  }

  async function viaScheme(cmd, payload, ok, err) {
    const response = await send(CHANNEL + encodeURIComponent(cmd), {
      method: 'POST',
      body: payload.body,
      headers: {
        'Content-Type': payload.type,
        'Quorel-Invoke-Key': KEY,
        'Quorel-Callback': String(ok),
        'Quorel-Error': String(err),
      },
    });
    const text = await response.text();
    settle(ok, err, response.status === 200, text);
  }

  function viaMessage(cmd, payload, ok, err) {
    const body = payload.type === 'application/json' ? payload.body : base64(payload.body);
    const message = JSON.stringify({
      cmd: cmd, callback: ok, error: err, key: KEY, contentType: payload.type, payload: body,
    });
    window.webkit.messageHandlers.quorelChannel.postMessage(message).then(
        (answer) => settle(ok, err, String(answer).charAt(0) === '1', String(answer).slice(1)),
        (e) => settle(ok, err, false, JSON.stringify(String(e && e.message ? e.message : e))));
  }

  function post(cmd, args, ok, err) {
    const payload = encode(args);
    if (viaMessages) {
      viaMessage(cmd, payload, ok, err);
      return;
    }
    viaScheme(cmd, payload, ok, err).catch(() => {
      viaMessages = true;
      viaMessage(cmd, payload, ok, err);
    });
  }

  Object.defineProperty(window, '__QUOREL_CHANNEL__', {
    value: Object.freeze({ post: post, callbacks: callbacks, os: OS_NAME }),
    configurable: false, writable: false, enumerable: false,
  });
})();
)js";

// The channel object is read once, when this script runs, so the channel script must have run by
// then. Arguments that cannot be encoded, such as a circular object, throw inside the promise's
// executor and so reject the promise instead of raising an error at the caller.
constexpr std::string_view kGlobalObject = R"js((function () {
  'use strict';
  const channel = window.__QUOREL_CHANNEL__;
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const [ok, err] = channel.callbacks(resolve, reject);
      channel.post(String(cmd), args, ok, err);
    });
  }
  Object.defineProperty(window, '__QUOREL__', {
    value: Object.freeze({ invoke: invoke }),
    configurable: false, writable: false, enumerable: true,
  });
})();
)js";

// A click may land on an element inside the link, so the handler climbs from the target to the
// nearest enclosing "a". It listens on document.body, which does not exist yet when scripts run at
// document start; hence the wait for the ready state to leave "loading". The invoke function is
// looked up at click time, and a refused or failed open is ignored by the page.
constexpr std::string_view kLinkOpener = R"js((function () {
  'use strict';
  const PREFIXES = ['http://', 'https://', 'mailto:', 'tel:'];
  function onClick(event) {
    let el = event.target;
    while (el && !(el.tagName && el.tagName.toLowerCase() === 'a')) el = el.parentElement;
    if (!el) return;
    const url = el.href;
    if (url && PREFIXES.some((p) => url.startsWith(p)) && el.target === '_blank') {
      event.preventDefault();
      window.__QUOREL__.invoke('plugin:opener|open_url', { url: url }).catch(() => {});
    }
  }
  function listen() { document.body.addEventListener('click', onClick); }
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    listen();
  } else {
    document.addEventListener('readystatechange', function ready() {
      if (document.readyState !== 'loading') {
        document.removeEventListener('readystatechange', ready);
        listen();
      }
    });
  }
})();
)js";

// Replaces the first occurrence only, and the inserted value is not scanned again; without the
// marker the text stays unchanged.
void replace_once(std::string& text, std::string_view marker, const std::string& value) {
  const auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
}

}  // namespace

// Both values go in as JSON text, quotes included, so the template has bare markers: an os_name of
// linux turns @OS@ into "linux", a complete script literal.
std::string build_channel_script(std::string_view key, std::string_view os_name) {
  std::string script(kChannelTemplate);
  // The operating-system name first: the key's alphabet could spell a marker.
  replace_once(script, "@OS@", to_compact(Json(std::string(os_name))));
  // The key's marker stands before the place of the system name in the template, so the first
  // match is the template's own, whatever the name contains.
  replace_once(script, "@KEY@", to_compact(Json(std::string(key))));
  return script;
}

std::string_view global_object_script() { return kGlobalObject; }

std::string_view link_opener_script() { return kLinkOpener; }

}  // namespace quorel
