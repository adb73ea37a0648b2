#include "lib/desktop/page_script.h"

namespace qw::shell {

// Sets the desktop flag; turns alert and confirm into native message dialogs (confirm answers a
// promise); opens new-window and modified clicks on web, mail and phone links through the opener.
const char* const kPageStartScript = R"js(
(() => {
  window.__QUORVALLEN_DESKTOP__ = true;
  const call = (name, args) =>
    fetch('ipc://localhost/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    }).then(async (response) => {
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

}  // namespace qw::shell
