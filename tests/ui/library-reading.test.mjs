import { test } from "node:test";
import assert from "node:assert/strict";
import { settings } from "../../ui/js/settings.js";
import { webDeps, loadCatalog, findPreviousChapterPage } from "../../ui/js/web-reading.js";
import * as reading from "../../ui/js/reading-state.js";
import {
  storedPage,
  keepShownPage,
  catalogRecord,
  refetchNextTime,
  pageFromLibraryOr,
} from "../../ui/js/library/stored-reading.js";
import { libraryOptionsOf, coreSettingsOf } from "../../ui/js/library/library-options.js";

const SITE = "https://lib.example";

/** A fake core: answers from tables and logs every call. */
function core({ pages = {}, stored = {}, catalogs = {}, storedCatalogs = {}, changed = false, offline = false } = {}) {
  const calls = [];
  const invoke = async (command, args) => {
    calls.push([command, args]);
    switch (command) {
      case "library_page":
        return stored[args.url] ?? null;
      case "library_catalog":
        return storedCatalogs[args.url] ?? null;
      case "library_keep_page":
        return { kept: true };
      case "library_keep_catalog":
        return { kept: true, changed };
      case "fetch_page":
        if (offline || !pages[args.url]) throw new Error("网页连接失败：无法连接");
        return pages[args.url];
      case "fetch_catalog":
        if (offline || !catalogs[args.url]) throw new Error("网页连接失败：无法连接");
        return catalogs[args.url];
      default:
        throw new Error(`unexpected ${command}`);
    }
  };
  return { calls, invoke, commands: () => calls.map(([command]) => command) };
}

const page = (url, extra = {}) => ({ url, title: "章", text: "正文", host: "", bookTitle: "书", ...extra });

test("options: absent or malformed fields take their defaults; the core hears bytes", () => {
  const defaults = { enabled: true, pauseMs: 300, sizeLimitMb: 0, updateHours: 6, cacheNew: false };
  const cases = [
    [{}, defaults],
    [{ library: null }, defaults],
    [{ library: { enabled: false, pauseMs: 0 } }, { ...defaults, enabled: false, pauseMs: 0 }],
    [{ library: { enabled: "no", pauseMs: -5, sizeLimitMb: 1.5, updateHours: 0, cacheNew: true } }, { ...defaults, updateHours: 0, cacheNew: true }],
  ];
  for (const [record, expected] of cases) assert.deepEqual(libraryOptionsOf(record), expected, JSON.stringify(record));
  assert.deepEqual(coreSettingsOf({ ...defaults, sizeLimitMb: 2 }), { pauseMs: 300, sizeLimitBytes: 2 * 1024 * 1024 });
});

test("a stored page comes first; a downloaded one is kept after drawing, a stored one is not kept again", async () => {
  settings.library = undefined;
  const url = `${SITE}/1.html`;
  const fake = core({ stored: { [url]: page(url, { storedAt: 5 }) }, pages: { [`${SITE}/2.html`]: page(`${SITE}/2.html`) } });
  const first = await pageFromLibraryOr(fake.invoke, { url });
  assert.equal(first.storedAt, 5);
  assert.deepEqual(fake.calls, [["library_page", { url, smart: false }]], "no download for a stored page");
  assert.equal(await keepShownPage(fake.invoke, { url }, first, `${SITE}/`), false);

  const second = await pageFromLibraryOr(fake.invoke, { url: `${SITE}/2.html`, smart: true });
  assert.equal(await keepShownPage(fake.invoke, { url: `${SITE}/2.html`, smart: true }, second, `${SITE}/`), true);
  assert.deepEqual(fake.calls.slice(1), [
    ["library_page", { url: `${SITE}/2.html`, smart: true }],
    ["fetch_page", { url: `${SITE}/2.html`, smart: true }],
    ["library_keep_page", { url: `${SITE}/2.html`, smart: true, book: `${SITE}/`, bookTitle: "书" }],
  ]);

  // "重新下载本章": the next opening skips the stored copy once.
  fake.calls.length = 0;
  refetchNextTime(url);
  assert.equal(await storedPage(fake.invoke, { url }), null);
  assert.equal((await storedPage(fake.invoke, { url })).storedAt, 5);
  assert.deepEqual(fake.commands(), ["library_page"]);

  // A failing library is no library: the download goes ahead.
  const broken = async (command, args) => {
    if (command === "library_page") throw new Error("离线书库无法读取：坏了");
    return page(args.url);
  };
  assert.equal((await pageFromLibraryOr(broken, { url })).url, url);
});

test("catalogs: stored shown at once and refreshed behind; a change is reported, an unchanged or failed refresh is not", async () => {
  settings.library = undefined;
  const url = `${SITE}/book/`;
  const old = { title: "书", url, chapters: [{ title: "第1章", url: `${SITE}/1.html` }], storedAt: 1 };
  const fresh = { title: "书", url, chapters: [...old.chapters, { title: "第2章", url: `${SITE}/2.html` }] };
  for (const [label, options, expectChanged] of [
    ["changed", { changed: true }, true],
    ["unchanged", { changed: false }, false],
    ["offline", { offline: true }, false],
  ]) {
    const fake = core({ storedCatalogs: { [url]: old }, catalogs: { [url]: fresh }, ...options });
    const reported = [];
    const record = await catalogRecord(fake.invoke, { url }, { book: url, changed: (c) => reported.push(c) });
    assert.equal(record, old, label);
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(reported, expectChanged ? [fresh] : [], label);
    const expected = options.offline
      ? ["library_catalog", "fetch_catalog"]
      : ["library_catalog", "fetch_catalog", "library_keep_catalog"];
    assert.deepEqual(fake.commands(), expected, label);
  }
  // Nothing stored: downloaded, then kept; an empty list is not kept.
  const fake = core({ catalogs: { [url]: fresh, [`${SITE}/empty/`]: { title: "", url: "", chapters: [] } } });
  assert.equal(await catalogRecord(fake.invoke, { url }, { book: url }), fresh);
  await catalogRecord(fake.invoke, { url: `${SITE}/empty/` }, { book: url });
  assert.deepEqual(fake.commands(), ["library_catalog", "fetch_catalog", "library_keep_catalog", "library_catalog", "fetch_catalog"]);
});

test("with the library off every call is the plain command, as before", async () => {
  settings.library = { enabled: false };
  const url = `${SITE}/3.html`;
  const fake = core({
    stored: { [url]: page(url, { storedAt: 1 }) },
    pages: { [url]: page(url), [`${SITE}/2.html`]: page(`${SITE}/2.html`) },
    catalogs: { [`${SITE}/book/`]: { chapters: [{ title: "第1章", url }] } },
  });
  assert.equal((await pageFromLibraryOr(fake.invoke, { url })).storedAt, undefined);
  assert.equal(await keepShownPage(fake.invoke, { url }, page(url), `${SITE}/`), false);
  await catalogRecord(fake.invoke, { url: `${SITE}/book/` }, { book: `${SITE}/book/` });
  // Through the reading code: the walk and the catalog.
  webDeps.invoke = fake.invoke;
  const content = reading.makeContent("web", `web:${url}`, "x", { previousChapterURL: `${SITE}/2.html` });
  reading.setCurrentContent(content);
  assert.equal(await findPreviousChapterPage(content, url, () => true), `${SITE}/2.html`);
  settings.url = `${SITE}/book/`;
  await loadCatalog(true);
  assert.deepEqual(fake.calls, [
    ["fetch_page", { url }],
    ["fetch_catalog", { url: `${SITE}/book/` }],
    ["fetch_page", { url: `${SITE}/2.html` }],
    ["fetch_catalog", { url: `${SITE}/book/` }],
  ]);
  assert.deepEqual(settings.library, { enabled: false }, "nothing of the library is written into the record");
});

test("offline, the previous-chapter walk reads stored pages", async () => {
  settings.library = undefined;
  const current = `${SITE}/book/1/5.html`;
  const previous = `${SITE}/book/1/4.html`;
  const fake = core({ offline: true, stored: { [previous]: page(previous, { storedAt: 9 }) } });
  webDeps.invoke = fake.invoke;
  const content = reading.makeContent("web", `web:${current}`, "x", { previousChapterURL: previous });
  assert.equal(await findPreviousChapterPage(content, current, () => true), previous);
  assert.deepEqual(fake.commands(), ["library_page"]);
});

test("a download again that fails keeps the stored copy and tells why; without one the failure stands", async () => {
  settings.library = undefined;
  const { setRefetchFailedNotice } = await import("../../ui/js/library/stored-reading.js");
  const told = [];
  setRefetchFailedNotice((error) => told.push(error.message));
  const url = `${SITE}/9.html`;
  const fake = core({ offline: true, stored: { [url]: page(url, { storedAt: 3 }) } });
  refetchNextTime(url);
  assert.equal((await pageFromLibraryOr(fake.invoke, { url })).storedAt, 3);
  assert.deepEqual(fake.commands(), ["fetch_page", "library_page"], "downloaded first, the stored copy only after it failed");
  assert.deepEqual(told, ["网页连接失败：无法连接"]);
  await assert.rejects(pageFromLibraryOr(fake.invoke, { url: `${SITE}/10.html` }), /网页连接失败/);
  assert.equal(told.length, 1, "an ordinary failure is not a refetch's");
});
