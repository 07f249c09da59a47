// Runs before any script of a page: tells the page which window it lives in.
// The shell fills in the label when it installs this script.
(() => {
  let label = __SORNEL_LABEL__;
  Object.defineProperty(globalThis, "__sornelLabel", {
    get: () => label,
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
