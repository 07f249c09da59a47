// The tool page's list picker: rows drawn a page at a time, an optional
// search, and further pages asked of the reader window.

import { emitTo, listen } from "./shell.js";
import { TOOL } from "./constants.js";
import { ListModel } from "./list-model.js";
import { element } from "./input-form.js";

let pageTimeoutMs = TOOL.pageTimeoutMs;

/**
 * Changes how long a remote page is waited for (tests shorten it).
 * @param {number} ms
 */
export function setPageTimeout(ms) {
  pageTimeoutMs = ms;
}

/**
 * Wheel movement in pixels for a wheel event's vertical delta.
 * @param {number} deltaY
 * @param {number} deltaMode 0 pixels, 1 lines, 2 pages
 * @param {number} pageHeight the list's visible height
 */
export function wheelPixels(deltaY, deltaMode, pageHeight) {
  const unit = deltaMode === 1 ? TOOL.wheelLinePixels : deltaMode === 2 ? pageHeight : 1;
  return deltaY * unit * TOOL.wheelFactor;
}

/**
 * Draws the list picker into the tool page.
 * @param {{id: string, request: object, root: HTMLElement, choose: (value: any) => void, cancel: () => void}} context
 */
export function drawListPicker({ id, request, root, choose, cancel }) {
  const model = new ListModel(request);
  const title = typeof request.title === "string" && request.title !== "" ? request.title : TOOL.listHeading;
  const heading = element("h1", "tool-heading", title);
  const hint = element(
    "p",
    "tool-hint",
    request.hint == null ? TOOL.listHint(model.items.length) : String(request.hint),
  );
  const list = element("div", "tool-list");
  list.setAttribute("role", "list");

  const parts = [heading, hint];
  let search = null;
  if (request.searchable === true) {
    search = element("input", "tool-text");
    search.type = "text";
    search.spellcheck = false;
    search.autocomplete = "off";
    search.placeholder = TOOL.searchPlaceholder;
    search.setAttribute("aria-label", TOOL.searchLabel);
    parts.push(search);
  }
  const close = element("button", "tool-button", TOOL.closeLabel);
  close.type = "button";
  close.addEventListener("click", cancel);
  const buttons = element("div", "tool-buttons");
  buttons.append(close);
  // A request may offer commands after "关闭"; each answers its own value.
  for (const extra of Array.isArray(request.buttons) ? request.buttons : []) {
    const button = element("button", "tool-button", String(extra?.label ?? ""));
    button.type = "button";
    button.addEventListener("click", () => choose(extra?.value ?? null));
    buttons.append(button);
  }
  parts.push(list, buttons);
  root.replaceChildren(...parts);

  let moreRow = null;
  let loading = false;
  let timer = 0;
  let activeShown = false;

  const stopTimer = () => {
    clearTimeout(timer);
    timer = 0;
  };
  const settle = (text) => {
    loading = false;
    if (moreRow) {
      moreRow.disabled = false;
      moreRow.textContent = text;
    }
  };

  const showEmpty = (text) => list.replaceChildren(element("div", "tool-empty", text));

  const drawPage = () => {
    moreRow?.remove();
    moreRow = null;
    if (model.view.length === 0) return showEmpty(model.items.length === 0 ? TOOL.emptyList : TOOL.noMatches);
    list.querySelector(".tool-empty")?.remove();
    let active = null;
    for (const row of model.nextPage()) {
      const button = element("button", "tool-row", row.title);
      button.type = "button";
      button.title = row.tooltip;
      button.setAttribute("role", "listitem");
      if (row.active) {
        button.classList.add("active");
        active ??= button;
      }
      button.addEventListener("click", () => choose(row.value));
      // A list that allows it answers Delete on a row with the row to remove.
      if (request.deletable === true) {
        button.addEventListener("keydown", (event) => {
          if (event.key === "Delete") choose({ remove: row.value });
        });
      }
      list.append(button);
    }
    if (model.showMoreRow) {
      moreRow = element("button", "tool-row more", model.moreText);
      moreRow.type = "button";
      moreRow.addEventListener("click", chooseMore);
      list.append(moreRow);
    }
    if (active && !activeShown) {
      activeShown = true;
      list.scrollTop = Math.max(0, active.offsetTop - (list.clientHeight - active.offsetHeight) / 2);
    }
  };

  const chooseMore = () => {
    if (loading) return;
    if (model.viewHasMore) return drawPage();
    if (!model.remoteHasMore) return;
    loading = true;
    moreRow.disabled = true;
    moreRow.textContent = TOOL.loading;
    stopTimer();
    timer = setTimeout(() => {
      timer = 0;
      settle(TOOL.loadTimedOut);
    }, pageTimeoutMs);
    emitTo("main", TOOL.pageRequestEvent + id, { offset: model.items.length }).catch(() => {
      stopTimer();
      settle(TOOL.loadFailed);
    });
  };

  if (model.remotePages) {
    listen(TOOL.pageResponseEvent + id, ({ payload }) => {
      const outcome = model.acceptPage(payload);
      if (outcome === "ignored") return;
      stopTimer();
      if (outcome === "failed") return settle(TOOL.loadFailed);
      loading = false;
      if (outcome === "redraw") {
        if (search) search.value = "";
        list.replaceChildren();
        moreRow = null;
      }
      drawPage();
    });
  }

  search?.addEventListener("input", () => {
    model.search(search.value);
    list.replaceChildren();
    moreRow = null;
    drawPage();
  });

  list.addEventListener(
    "wheel",
    (event) => {
      event.preventDefault();
      list.scrollTop += wheelPixels(event.deltaY, event.deltaMode, list.clientHeight);
    },
    { passive: false },
  );
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !event.isComposing) {
      event.preventDefault();
      cancel();
    }
  });

  drawPage();
}
