// The page "下一章" would open, fetched in the background once a web page is
// shown: one download at a time, dropped when the reader goes elsewhere, and
// handed only to "下一章". Nothing here is shown or stored.

/**
 * @typedef {{page: any} | {error: any}} Fetched
 */

/** One background download of the next page, for one shown page. */
export class Prefetcher {
  /**
   * @param {(args: object) => Promise<any>} fetchPage runs fetch_page with the given arguments
   * @param {(owner: object) => boolean} [isShown] whether a content is still the one shown
   */
  constructor(fetchPage, isShown = () => true) {
    this.fetchPage = fetchPage;
    this.isShown = isShown;
    /** @type {?{owner: object, key: string, cancelled: boolean, result: Promise<?Fetched>}} */
    this.entry = null;
    /** @type {Promise<void>} settles when the download under way (if any) ends */
    this.idle = Promise.resolve();
  }

  /**
   * Fetches `args` for `owner` (the content shown) after the download under
   * way ends; a different owner or arguments drop the earlier one.
   * @param {object} owner
   * @param {object} args the arguments the shown page would be fetched with
   */
  start(owner, args) {
    const key = JSON.stringify(args);
    if (this.entry && this.entry.owner === owner && this.entry.key === key) return;
    this.cancel();
    const entry = { owner, key, cancelled: false, result: null };
    // A dropped download cannot be stopped in the core: the next waits for it.
    entry.result = this.idle.then(() =>
      entry.cancelled
        ? null
        : Promise.resolve()
            .then(() => this.fetchPage(args))
            .then(
              (page) => ({ page }),
              (error) => ({ error }),
            ),
    );
    this.idle = entry.result.then(() => {
      // The reader went elsewhere meanwhile: nothing of it is kept.
      if (this.entry === entry && !this.isShown(owner)) this.cancel();
    });
    this.entry = entry;
  }

  /** Drops the prefetched page or the download for it. */
  cancel() {
    if (!this.entry) return;
    this.entry.cancelled = true;
    this.entry = null;
  }

  /**
   * Takes the download for `owner` and `args`, finished or not; afterwards
   * nothing is held.
   * @param {object} owner
   * @param {object} args
   * @returns {?Promise<?Fetched>} null when nothing was fetched for them
   */
  take(owner, args) {
    const entry = this.entry;
    this.entry = null;
    if (!entry || entry.owner !== owner || entry.key !== JSON.stringify(args)) {
      if (entry) entry.cancelled = true;
      return null;
    }
    return entry.result;
  }

  /** Whether a page is held or being fetched for `owner`. */
  holds(owner) {
    return this.entry !== null && this.entry.owner === owner;
  }
}
