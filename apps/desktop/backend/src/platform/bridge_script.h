// The script the shell adds to the application's page before any page script
// runs (top frame only). It defines the page's one bridge object,
// window.__WENDLE_BRIDGE__ (frozen, neither writable nor configurable):
//   invoke(cmd, args)    -> Promise: the command's JSON reply, or rejected
//                           with the error text (a string)
//   openDialog(options)  -> Promise: a path, a list of paths, or null
// and hands a click on a "_blank" link with an http, https, mailto or tel
// address to the desktop's default handler instead of the web view.
//
// Messages to the shell are JSON text:
//   {"kind":"invoke","cmd":<name>,"args":<object>}
//   {"kind":"op","op":"dialog|open" | "shell|open","args":<object>}
// and every reply is the JSON text {"ok":true,"reply":...} or
// {"ok":false,"error":"..."}.
#pragma once

namespace wendle_finance_lib::platform {

inline constexpr const char* kMessageHandlerName = "wendle";

inline constexpr const char* kBridgeScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wendle;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const send = (message) =>
    post(JSON.stringify(message)).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.reply;
      throw answer.error;
    });
  const bridge = Object.freeze({
    invoke(cmd, args) {
      return send({ kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args });
    },
    openDialog(options) {
      return send({ kind: 'op', op: 'dialog|open', args: options || {} });
    },
  });
  Object.defineProperty(window, '__WENDLE_BRIDGE__', {
    value: bridge, writable: false, configurable: false, enumerable: false,
  });
  const opened = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  document.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start && start.closest('a');
    if (!link || link.target !== '_blank') return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch (_) { return; }
    if (!opened.has(url.protocol)) return;
    event.preventDefault();
    send({ kind: 'op', op: 'shell|open', args: { path: url.href } }).catch(() => {});
  }, true);
})();
)JS";

}  // namespace wendle_finance_lib::platform
