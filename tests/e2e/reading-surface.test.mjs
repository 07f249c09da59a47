// The reading surface in the real page engine: both layout modes, the fit
// search, the strip's button room, the wheel and the stored positions.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchReader, MODULES, resizeScript } from "./reader-page.mjs";
import { settledCapture, inkRows } from "./screen.mjs";

let app;
before(async () => {
  app = await launchReader();
});
after(async () => {
  await app?.close();
});

const run = (body) => app.eval(MODULES + body);

// Strip tests first, at the window's first size; later tests change the size.

// 3,000 characters without whitespace, each telling its place: offset i holds
// the code unit 0x4E00 + i, so the first character shown names the offset.
const CHAPTER = `
  const text = Array.from({ length: 3000 }, (_, i) => String.fromCharCode(0x4e00 + i)).join("");
  const show = (key, position, links = {}) => {
    if (position === undefined) delete T.settings.positions[key];
    else T.settings.positions[key] = position;
    T.saveSettings();
    R.setCurrentContent(R.makeContent("web", key, text, links));
    S.render();
  };
  const shown = () => document.getElementById("webText").textContent;
  const offsetOf = (character) => character.charCodeAt(0) - 0x4e00;
`;

test("strip mode: an offset beyond the end shows the last character and stores it", async () => {
  await run(resizeScript(900, 40));
  const result = await run(`${CHAPTER}
    show("web:surface-a", 10000);
    const plain = { strip: S.isStripMode(), shown: shown(), stored: stored().positions["web:surface-a"] };
    show("web:surface-b", 10000, { nextChapterURL: "https://next.example/2.html" });
    const button = document.querySelector("#webText button");
    return { plain, next: { shown: shown(), stored: stored().positions["web:surface-b"], button: button?.textContent } };
  `);
  assert.equal(result.plain.strip, true);
  assert.equal(result.plain.shown, String.fromCharCode(0x4e00 + 2999));
  assert.equal(result.plain.stored, 2999);
  assert.equal(result.next.shown, `${String.fromCharCode(0x4e00 + 2999)} 下一章`);
  assert.equal(result.next.button, "下一章");
  assert.equal(result.next.stored, 2999);
});

test("strip mode: the line is filled exactly; at the end the rest is shown whole, then the button", async () => {
  await run(resizeScript(900, 40));
  const result = await run(`${CHAPTER}
    const element = document.getElementById("webText");
    const overflows = () => element.scrollWidth > element.clientWidth + 1;
    show("web:surface-c", 100);
    const full = shown();
    const fits = S.windowCharCount;
    // One character more would not fit on the line.
    element.style.whiteSpace = "nowrap";
    element.firstChild.data = text.substr(100, fits + 1);
    const tooMany = overflows();
    element.firstChild.data = text.substr(100, fits);
    const fitsExactly = !overflows();
    element.style.whiteSpace = "";
    const next = { nextChapterURL: "https://next.example/2.html" };
    // The rest is exactly a line: it is shown from the stored offset, alone.
    show("web:surface-c", 3000 - fits, next);
    const restAlone = shown();
    // The next step forward makes room for the button and stores where it did.
    S.moveText(S.windowCharCount);
    const stepped = { shown: shown(), stored: stored().positions["web:surface-c"], overflows: overflows() };
    S.moveText(S.windowCharCount);
    const again = stored().positions["web:surface-c"];
    show("web:surface-c", 3000 - fits);
    const withoutButton = shown();
    // Less than a line is left: the whole rest from the stored offset, and the button.
    show("web:surface-c", 2990, next);
    const shortRest = shown();
    return { full, fits, tooMany, fitsExactly, restAlone, stepped, again, withoutButton, shortRest };
  `);
  assert.ok(result.fits > 20 && result.fits < 100, `${result.fits} characters on a 900 px line`);
  assert.equal(result.full, [...Array(result.fits)].map((_, i) => String.fromCharCode(0x4e00 + 100 + i)).join(""));
  assert.ok(result.tooMany, "one more character would overflow");
  assert.ok(result.fitsExactly);
  const tail = (count) => [...Array(count)].map((_, i) => String.fromCharCode(0x4e00 + 3000 - count + i)).join("");
  assert.equal(result.restAlone, tail(result.fits));
  const beside = 3000 - result.stepped.stored;
  assert.ok(beside < result.fits && beside >= result.fits - 6, `${beside} characters beside the button`);
  assert.equal(result.stepped.shown, `${tail(beside)} 下一章`);
  assert.equal(result.stepped.overflows, false, "the button fits on the line");
  assert.equal(result.again, result.stepped.stored, "a further step stays");
  assert.equal(result.withoutButton, tail(result.fits));
  assert.equal(result.shortRest, `${tail(10)} 下一章`);
});

test("the wheel in strip mode moves 3 characters per 54-pixel notch and carries fractions", async () => {
  await run(resizeScript(900, 40));
  const positions = await run(`${CHAPTER}
    show("web:surface-f", 100);
    const wheel = (deltaY, deltaMode) => {
      const event = new WheelEvent("wheel", { deltaY, deltaMode, bubbles: true, cancelable: true });
      document.getElementById("webText").dispatchEvent(event);
      return { at: stored().positions["web:surface-f"], first: offsetOf(shown()), prevented: event.defaultPrevented };
    };
    return [wheel(3, 1), wheel(3, 1), wheel(-3, 1), wheel(100, 0), wheel(100, 0), wheel(10, 0), wheel(8, 0)];
  `);
  // Whatever fraction an earlier test left in the carry is below one character.
  assert.deepEqual(
    positions.map((p) => p.prevented),
    [true, true, true, true, true, true, true],
  );
  for (const p of positions) assert.equal(p.first, p.at, "the strip starts at the stored offset");
  const steps = positions.map((p, i) => p.at - (i === 0 ? 100 : positions[i - 1].at));
  assert.deepEqual(steps.slice(0, 3), [3, 3, -3]);
  assert.equal(steps[3] + steps[4], 11, "200 px is 11.1 characters");
  assert.equal(steps.slice(3).reduce((a, b) => a + b), 12, "218 px is 12.1 characters");
});

test("moveText at the end keeps the position and stores it again; every step is stored at once", async () => {
  await run(resizeScript(900, 40));
  const result = await run(`${CHAPTER}
    show("web:surface-g", 0);
    const fits = S.windowCharCount;
    const trail = [];
    for (const delta of [10, 10, -5, -100]) {
      S.moveText(delta);
      trail.push(stored().positions["web:surface-g"]);
    }
    show("web:surface-g", 3000 - fits);
    let writes = 0;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (...args) { writes += 1; return setItem.apply(this, args); };
    try { S.moveText(10); } finally { Storage.prototype.setItem = setItem; }
    return { trail, fits, end: stored().positions["web:surface-g"], writes, first: offsetOf(shown()) };
  `);
  assert.deepEqual(result.trail, [10, 20, 15, 0]);
  assert.equal(result.end, 3000 - result.fits);
  assert.equal(result.first, 3000 - result.fits);
  assert.equal(result.writes, 1);
});

test("empty content shows the hint and stores nothing", async () => {
  for (const size of [
    [900, 40],
    [900, 200],
  ]) {
    await run(resizeScript(...size));
    const result = await run(`
      const before = localStorage.getItem("sornelSettings");
      R.setCurrentContent(R.makeContent("web", "", ""));
      S.render();
      S.moveText(10);
      document.body.dispatchEvent(new WheelEvent("wheel", { deltaY: 300, bubbles: true, cancelable: true }));
      return { text: document.getElementById("webText").textContent, same: before === localStorage.getItem("sornelSettings"),
               keys: Object.keys(stored().positions).filter((k) => k === "" || k === "web:") };
    `);
    assert.deepEqual(result, { text: "右键打开网页或本地小说。", same: true, keys: [] }, size.join("x"));
  }
});

test("multi-line mode keeps an offset beyond the end and scrolls to the line with the last character", async () => {
  await run(resizeScript(900, 200));
  const result = await run(`${CHAPTER}
    show("web:surface-d", 10000);
    const element = document.getElementById("webText");
    const range = document.createRange();
    range.setStart(element.firstChild, 2999);
    range.setEnd(element.firstChild, 3000);
    const last = range.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    const lineHeight = parseFloat(getComputedStyle(element).lineHeight);
    return {
      strip: S.isStripMode(),
      stored: stored().positions["web:surface-d"],
      lastLineTop: last.top - box.top,
      lineHeight,
      scrolled: element.scrollTop,
      maxScroll: element.scrollHeight - element.clientHeight,
      height: element.clientHeight,
      count: S.windowCharCount,
    };
  `);
  assert.equal(result.strip, false);
  assert.equal(result.stored, 10000, "a multi-line layout never writes the position");
  // The end of the text cannot scroll above the bottom: the view stops there,
  // with the last character's line in sight.
  assert.ok(Math.abs(result.scrolled - result.maxScroll) <= 1, JSON.stringify(result));
  assert.ok(result.lastLineTop >= 0 && result.lastLineTop + result.lineHeight <= result.height + 1, JSON.stringify(result));
  assert.ok(result.count > 100, "several lines are counted");
});

test("multi-line mode: the stored offset's line comes first, and the button follows the text", async () => {
  await run(resizeScript(900, 200));
  const result = await run(`${CHAPTER}
    show("web:surface-e", 1234, { nextPageURL: "https://next.example/1_2.html" });
    const element = document.getElementById("webText");
    const box = element.getBoundingClientRect();
    const top = document.caretRangeFromPoint(box.left + 2, box.top + 2);
    const children = [...element.childNodes].map((n) => n.nodeName);
    return { first: top.startOffset, count: S.windowCharCount, children, tail: element.textContent.slice(-4) };
  `);
  // The line holding 1234 starts at or before it, within one line's characters.
  assert.ok(result.first <= 1234 && 1234 - result.first < 60, JSON.stringify(result));
  assert.deepEqual(result.children, ["#text", "#text", "BUTTON"]);
  assert.equal(result.tail, " 下一章");
});

// The engine computes vh in floating point (15 px high gives 13.000001px), so the
// displayed size is compared to a hundredth of a pixel.
test("the displayed font is capped by the window height; strip mode follows the height", async () => {
  const heights = [];
  for (const height of [15, 43, 44]) {
    await run(resizeScript(900, height));
    heights.push(
      await run(`
        T.settings.zoom = 100; T.applyAppearance(); S.render();
        return { height: innerHeight, strip: S.isStripMode(), lines: S.visibleLineCount(),
                 font: Math.round(parseFloat(getComputedStyle(document.getElementById("webText")).fontSize) * 100) / 100 };
      `),
    );
  }
  assert.deepEqual(heights, [
    { height: 15, strip: true, lines: 1, font: 13 },
    { height: 43, strip: true, lines: 1, font: 18 },
    { height: 44, strip: false, lines: 2, font: 18 },
  ]);
});

// The fonts draw past the 1.05 line box (the tails of g, p, q, y; the tops of
// tall Chinese glyphs). Each case compares three pictures of the window: the
// text in the background colour, the text, and the text with every overflow
// clip of the page switched off. Whole glyphs look the same with and without
// the clips, and the tails show below the baseline.
test("glyphs are drawn whole: the line's clip cuts no ascent or descent", async () => {
  const cases = [
    // [width, height, zoom]
    [900, 40, 100],
    [900, 40, 160],
    [900, 15, 100],
    [900, 120, 220],
  ];
  for (const [width, height, zoom] of cases) {
    const label = `${width}x${height} at ${zoom}%`;
    await run(resizeScript(width, height));
    const layout = await run(`
      T.settings.zoom = ${zoom}; T.applyAppearance();
      T.settings.positions["web:glyphs"] = 0;
      R.setCurrentContent(R.makeContent("web", "web:glyphs", "gpqy字體"));
      S.render();
      const element = document.getElementById("webText");
      element.style.color = "transparent";
      // An empty inline block sits with its bottom on the baseline.
      const probe = document.createElement("span");
      probe.style.display = "inline-block";
      element.append(probe);
      const baseline = probe.getBoundingClientRect().bottom;
      probe.remove();
      return { baseline, font: parseFloat(getComputedStyle(element).fontSize), strip: S.isStripMode() };
    `);
    assert.equal(layout.strip, height <= 40, label);
    const box = (await app.windows()).find((w) => w.label === "main");
    const settle = () => run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
    await settle();
    const blank = await settledCapture(box);
    await run(`document.getElementById("webText").style.color = "";`);
    await settle();
    const drawn = inkRows(await settledCapture(box), blank, box.width);
    await run(`
      const sheet = document.styleSheets[0];
      sheet.insertRule(".reader-text, .reader-view, #readerSurface { overflow: visible !important; }", sheet.cssRules.length);
    `);
    await settle();
    const unclipped = inkRows(await settledCapture(box), blank, box.width);
    await run(`document.styleSheets[0].deleteRule(document.styleSheets[0].cssRules.length - 1);`);
    assert.deepEqual(drawn, unclipped, `${label}: ink per row with the page's clips, then without`);
    const below = drawn.filter((count, row) => count > 0 && row > layout.baseline + 0.5).length;
    assert.ok(below >= Math.floor(layout.font * 0.15), `${label}: ${below} rows of ink below the baseline at ${layout.baseline}`);
  }
});
