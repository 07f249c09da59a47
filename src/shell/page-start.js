// Runs before any script of a page, in the top frame only: tells the page
// which window it lives in, and holds the window's bridge token. The shell
// fills in the label and the token when it installs this script. Frames
// never see this script, so they cannot speak for the window.
(() => {
  let label = __SORNEL_LABEL__;
  Object.defineProperty(globalThis, "__sornelLabel", {
    get: () => label,
    enumerable: false,
    configurable: false,
  });
  const token = __SORNEL_TOKEN__;
  Object.defineProperty(globalThis, "__sornelPost", {
    value: (message) => {
      const handler = globalThis.webkit?.messageHandlers?.sornel;
      if (!handler) return Promise.reject(new Error("桥接不可用。"));
      return handler.postMessage({ ...message, token });
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
  // A prepared window waits hidden with its page loaded; when the shell hands
  // it a request it learns its label and address, once.
  if (!__SORNEL_SPARE__) return;
  let adopted = false;
  Object.defineProperty(globalThis, "__sornelAdopt", {
    value: (next, page) => {
      if (adopted) return;
      adopted = true;
      label = String(next);
      history.replaceState(null, "", page);
      globalThis.dispatchEvent(new Event("sornel:adopted"));
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
