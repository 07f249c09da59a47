// The list picker's bookkeeping, kept apart from the DOM so that paging,
// searching and the acceptance of remote pages can be checked on their own.

import { TOOL } from "./constants.js";

/**
 * @typedef {{title?: string, value?: any, active?: boolean}} ListItem
 * @typedef {{title: string, tooltip: string, value: any, active: boolean, index: number}} ListRow
 */

/**
 * State of one list picker: the items held, the current view (all items or
 * a search's matches) and how many rows of the view are drawn.
 */
export class ListModel {
  /** @param {object} request a list request as stored by the reader window */
  constructor(request = {}) {
    /** @type {ListItem[]} */
    this.items = Array.isArray(request.items) ? [...request.items] : [];
    this.remotePages = request.remotePages === true;
    const pageSize = Number(request.pageSize);
    this.pageSize = Number.isFinite(pageSize) && pageSize > 0 ? Math.floor(pageSize) : 0;
    // Paged here rather than by the caller: the first page still reaches the
    // active row, which the reader expects to see.
    this.autoPaged = this.pageSize === 0 && this.items.length > TOOL.rowsAtOnce;
    if (this.autoPaged) this.pageSize = TOOL.rowsAtOnce;
    const totalCount = Number(request.totalCount);
    this.totalCount = this.remotePages && Number.isFinite(totalCount) && totalCount > 0 ? totalCount : 0;
    this.query = "";
    this.drawn = 0;
    this.view = this.#matches("");
  }

  /** Items in all parts: `totalCount` with remote pages, else the items held. */
  get total() {
    return this.totalCount > 0 ? this.totalCount : this.items.length;
  }

  /** Positions in the whole list of the items whose title contains the query. */
  #matches(query) {
    const view = [];
    this.items.forEach((item, index) => {
      if (query === "" || titleOf(item).toLowerCase().includes(query)) view.push(index);
    });
    return view;
  }

  /**
   * Makes the view the matches of a search text and starts drawing it again.
   * @param {string} text the search field's content
   */
  search(text) {
    this.query = String(text ?? "").trim().toLowerCase();
    this.view = this.#matches(this.query);
    this.drawn = 0;
  }

  /**
   * The rows of the next page of the view; counts them as drawn.
   * @returns {ListRow[]}
   */
  nextPage() {
    const remaining = this.view.length - this.drawn;
    let size = this.pageSize;
    if (this.autoPaged && this.drawn === 0 && this.query === "") {
      const active = this.items.findIndex((item, index) => index < TOOL.activeRowReach && item?.active === true);
      if (active >= size) size = active + 1 + Math.floor(TOOL.rowsAtOnce / 2);
    }
    const count = size > 0 ? Math.min(size, remaining) : remaining;
    const rows = this.view.slice(this.drawn, this.drawn + count).map((index) => rowOf(this.items[index], index));
    this.drawn += rows.length;
    return rows;
  }

  /** Entries of the view not drawn yet. */
  get viewHasMore() {
    return this.drawn < this.view.length;
  }

  /** Whether the remote side holds items this page has not received. */
  get remoteHasMore() {
    return this.remotePages && this.items.length < this.total;
  }

  /** Whether the more-row belongs at the end of the list. */
  get showMoreRow() {
    return this.viewHasMore || (this.remotePages && this.drawn < this.total);
  }

  /** The more-row's text: drawn rows against the total or the view's size. */
  get moreText() {
    const total = this.remotePages ? this.total : this.view.length;
    return TOOL.moreRows(this.drawn, total);
  }

  /**
   * Takes a page answered by the reader window, if it continues where the held
   * items end; an answer to an older request is dropped.
   * @param {{offset?: any, items?: any}} response
   * "added": draw the next page; "redraw": a search was active, so the rows
   * drawn belong to another view and the list starts again from its top.
   * @returns {"ignored"|"failed"|"added"|"redraw"}
   */
  acceptPage(response) {
    if (Number(response?.offset) !== this.items.length) return "ignored";
    if (!Array.isArray(response.items)) return "failed";
    this.items.push(...response.items);
    const searching = this.query !== "";
    this.query = "";
    this.view = this.#matches("");
    if (searching) this.drawn = 0;
    return searching ? "redraw" : "added";
  }
}

/** @returns {string} */
function titleOf(item) {
  const title = item?.title;
  return typeof title === "string" ? title : title == null ? "" : String(title);
}

/**
 * A row for the item at `index` of the whole list.
 * @returns {ListRow}
 */
export function rowOf(item, index) {
  const title = titleOf(item);
  const hasValue = item != null && typeof item === "object" && "value" in item && item.value !== undefined;
  return {
    title: title === "" ? String(index + 1) : title,
    tooltip: title,
    value: hasValue ? item.value : index,
    active: item?.active === true,
    index,
  };
}
