// Long work in the page is split into turns of the page's event loop: the
// reader page and its tool windows share one thread, and a window is drawn
// (and even shown) only between turns.

/**
 * A later turn of the page's event loop: timers and drawing that wait run
 * first.
 * @returns {Promise<void>}
 */
export function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
