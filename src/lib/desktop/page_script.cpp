/*
 * Produces the document-start script as text: a fixed script whose two markers take the page's
 * token and the expression its sender posts through. The script keeps the engine's fetch and
 * XMLHttpRequest methods, then wraps them so only requests to the ipc: scheme change.
 * XMLHttpRequest's open records per request, in a WeakMap, whether it targets the channel, runs
 * asynchronously and has a content type set; send flattens a non-plain body before sending, and
 * throws for a synchronous request, since flattening finishes later. A channel beacon becomes a
 * keepalive fetch that always reports true. The call helper posts JSON and rejects with the parsed
 * error body, so confirm is true only for a literal true answer.
 */
#include "lib/desktop/page_script.h"

namespace qw::shell {
namespace {

// Sets the desktop flag; hands the page's secret, inside a sender for the command channel, to the
// first script that asks for it (the bridge, as the page starts) and to nobody after; hands the
// command channel plain bytes only, whatever kind of body any other request to it has (fetch,
// XMLHttpRequest, beacons), and marks none of those: a frame of the page's origin reaches the
// page's fetch and the rest through `parent`. Turns alert and confirm into native message dialogs
// (confirm answers a promise); opens new-window and modified clicks on web, mail and phone links
// through the opener.
constexpr std::string_view kTokenPlaceholder = "@PAGE_TOKEN@";
// Stands for the expression bound to channelFetch, the function send calls for every command
// request; it is replaced with either an arrow function that looks up window.fetch on each call or
// the name of the fetch bound at start, so either text must be a valid JavaScript expression.
constexpr std::string_view kChannelFetchPlaceholder = "@CHANNEL_FETCH@";
// With automation the sender asks the page's fetch as it is at each call, so that a window check
// can hold or refuse a command's answer the way a slow or failing disk would.
constexpr std::string_view kFetchAtCallTime = "(input, init) => window.fetch(input, init)";
// Names the bound original fetch, not the wrapper the script later puts on window.fetch: send's
// bodies are always text or Uint8Array, which that wrapper would pass to the same function anyway,
// so without automation whatever a page script assigns to window.fetch never receives a request
// carrying the token.
constexpr std::string_view kFetchTakenAtStart = "nativeFetch";

// In the fetch wrapper a plain body passes through unchanged, a Request without an init body is
// read whole with arrayBuffer, and init headers replace the Request's own rather than merging; the
// flattened content type is added only when none is set. The multipart writer percent-encodes
// quotes, CR and LF in field and file names, so a name a"b is written as a%22b, then sums the
// parts' lengths (say 10 and 5, giving 15 bytes) and copies each at the running offset (0, then
// 10).
constexpr std::string_view kStartScript = R"js(
(() => {
  window.__QUORVALLEN_DESKTOP__ = true;
  const pageToken = '@PAGE_TOKEN@';
  // Taken before any page script runs: a script may replace the globals later, and whatever the
  // sender calls at its time could see what it is given.
  const nativeFetch = window.fetch.bind(window);
  const channelFetch = @CHANNEL_FETCH@;
  const bare = Object.create.bind(Object, null);
  const ownEntries = Object.entries;
  const encodeName = encodeURIComponent;
  const isText = (value) => typeof value === 'string';
  const isBytes = (value) => value instanceof Uint8Array;
  // The only request that carries the secret: to the command channel, with text or bytes. Its
  // records have no prototype, so nothing put on Object.prototype is asked while the engine reads
  // them.
  const send = (command, body, headers) => {
    if (!isText(command) || !(isText(body) || isBytes(body))) {
      return Promise.reject(new TypeError('The command channel takes a command name and text or bytes.'));
    }
    const marked = bare();
    for (const [name, value] of ownEntries(headers ?? {})) marked[String(name)] = String(value);
    marked['X-Quorvallen-Page'] = pageToken;
    const init = bare();
    init.method = 'POST';
    init.headers = marked;
    init.body = body;
    return channelFetch('ipc://localhost/' + encodeName(command), init);
  };
  Object.defineProperty(window, '__QUORVALLEN_CHANNEL__', {
    configurable: true,
    get() {
      delete window.__QUORVALLEN_CHANNEL__;
      return send;
    },
  });
  const isCommandChannel = (url) => {
    try { return new URL(String(url), location.href).protocol === 'ipc:'; } catch { return false; }
  };
  // Bodies the command channel takes as they are; every other kind (Blob, File, FormData,
  // URLSearchParams, a stream) is turned into plain bytes here, with the content type it implies.
  const isPlain = (body) =>
    body === undefined || body === null || typeof body === 'string' ||
    body instanceof ArrayBuffer || ArrayBuffer.isView(body);
  // Form data is written out here: this engine cannot read the files inside it back as bytes.
  const multipart = async (form) => {
    const boundary = '----QuorvallenForm' + Array.from(crypto.getRandomValues(new Uint32Array(4))).join('');
    const encoder = new TextEncoder();
    const quoted = (text) => String(text).replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A');
    const parts = [];
    for (const [name, value] of form) {
      const head = `--${boundary}\r\nContent-Disposition: form-data; name="${quoted(name)}"`;
      if (typeof value === 'string') {
        parts.push(encoder.encode(`${head}\r\n\r\n${value}\r\n`));
      } else {
        const type = value.type || 'application/octet-stream';
        parts.push(encoder.encode(`${head}; filename="${quoted(value.name)}"\r\nContent-Type: ${type}\r\n\r\n`));
        parts.push(new Uint8Array(await value.arrayBuffer()), encoder.encode('\r\n'));
      }
    }
    parts.push(encoder.encode(`--${boundary}--\r\n`));
    const bytes = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
    parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    return { bytes: bytes.buffer, type: `multipart/form-data; boundary=${boundary}` };
  };
  // A Response reads every other kind of body, and says the content type it implies.
  const flatten = async (body) => {
    if (body instanceof FormData) return multipart(body);
    const flat = new Response(body);
    return { bytes: await flat.arrayBuffer(), type: flat.headers.get('content-type') };
  };
  window.fetch = async (input, init) => {
    const isRequest = input instanceof Request;
    const url = isRequest ? input.url : input;
    if (!isCommandChannel(url)) return nativeFetch(input, init);
    if (!isRequest && isPlain(init?.body)) return nativeFetch(input, init);
    const { bytes, type } = isRequest && init?.body === undefined
      ? { bytes: await input.arrayBuffer(), type: input.headers.get('content-type') }
      : await flatten(init.body);
    const headers = new Headers(init?.headers ?? (isRequest ? input.headers : undefined));
    if (type && !headers.has('content-type')) headers.set('content-type', type);
    return nativeFetch(String(url), {
      method: init?.method ?? (isRequest ? input.method : 'GET'),
      headers,
      body: bytes,
      signal: init?.signal ?? (isRequest ? input.signal : undefined),
    });
  };
  const xhrOpen = XMLHttpRequest.prototype.open;
  const xhrSend = XMLHttpRequest.prototype.send;
  const xhrSetHeader = XMLHttpRequest.prototype.setRequestHeader;
  const channelXhr = new WeakMap();
  XMLHttpRequest.prototype.open = function (method, url, async, ...rest) {
    const channel = isCommandChannel(url);
    channelXhr.set(this, channel ? { async: async !== false, typed: false } : null);
    return xhrOpen.call(this, method, url, async ?? true, ...rest);
  };
  XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
    const channel = channelXhr.get(this);
    if (channel && String(name).toLowerCase() === 'content-type') channel.typed = true;
    return xhrSetHeader.call(this, name, value);
  };
  XMLHttpRequest.prototype.send = function (body) {
    const channel = channelXhr.get(this);
    if (!channel || isPlain(body)) return xhrSend.call(this, body);
    if (!channel.async) throw new DOMException('The command channel takes only plain bodies in a synchronous request.', 'NotSupportedError');
    flatten(body).then(({ bytes, type }) => {
      if (type && !channel.typed) xhrSetHeader.call(this, 'Content-Type', type);
      xhrSend.call(this, bytes);
    }, () => {
      // An unreadable body goes as no bytes of no known type, which no command takes as arguments.
      if (!channel.typed) xhrSetHeader.call(this, 'Content-Type', 'application/octet-stream');
      xhrSend.call(this, new ArrayBuffer(0));
    });
  };
  if (navigator.sendBeacon) {
    const beacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = (url, data) => {
      if (!isCommandChannel(url)) return beacon(url, data);
      window.fetch(url, { method: 'POST', body: data, keepalive: true }).catch(() => undefined);
      return true;
    };
  }
  const call = (name, args) =>
    send(name, JSON.stringify(args), { 'Content-Type': 'application/json' }).then(async (response) => {
      const text = await response.text();
      let value = null;
      try { value = text ? JSON.parse(text) : null; } catch { value = text; }
      if (!response.ok) throw value;
      return value;
    });
  window.alert = (message) => {
    call('plugin:dialog|message', { message: String(message ?? ''), kind: 'info' }).catch(() => undefined);
  };
  window.confirm = (message) =>
    call('plugin:dialog|message', {
      message: String(message ?? ''),
      kind: 'info',
      okLabel: 'OK',
      cancelLabel: 'Cancel',
    }).then((ok) => ok === true, () => false);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target;
    const link = target && typeof target.closest === 'function' ? target.closest('a') : null;
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    call('plugin:opener|open_url', { url: url.href }).catch(() => undefined);
  });
})();
)js";

}  // namespace

// Returns a new copy of the script on each call with both markers filled; with automation off the
// sender posts through the fetch bound at start, and with it on through whatever window.fetch is
// when each command is sent, which by default is the script's own wrapper passing the sender's
// plain bodies straight to the engine.
std::string page_start_script(std::string_view page_token, bool automation) {
  std::string script(kStartScript);
  // Each marker occurs once in the script and find stops at the first match, so this replaces
  // exactly that spot; were a marker missing, find would return npos and replace would throw
  // std::out_of_range. The token lands between single quotes without escaping, so it must be text
  // needing none, like the hex the header names.
  script.replace(script.find(kTokenPlaceholder), kTokenPlaceholder.size(), page_token);
  // Swaps the marker for a whole expression, so channelFetch becomes either the arrow function or
  // the const nativeFetch declared just before it.
  script.replace(script.find(kChannelFetchPlaceholder), kChannelFetchPlaceholder.size(),
                 automation ? kFetchAtCallTime : kFetchTakenAtStart);
  return script;
}

}  // namespace qw::shell
