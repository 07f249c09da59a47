// Runs before any script of a page: tells the page which window it lives in.
// The shell fills in the label when it installs this script.
Object.defineProperty(globalThis, "__sornelLabel", {
  value: __SORNEL_LABEL__,
  writable: false,
  enumerable: false,
  configurable: false,
});
