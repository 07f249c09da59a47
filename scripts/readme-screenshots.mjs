// Makes the README's two pictures with the tests' harness and screenshot
// helper: the reader as a strip and as a multi-line window, on a private
// display. Run: SORNEL_BIN=build/test/sornel node scripts/readme-screenshots.mjs

import { execFile } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchReaderApp } from "../tests/e2e/ui-tools.mjs";
import { settledCapture } from "../tests/e2e/screen.mjs";

const docs = path.resolve(new URL("..", import.meta.url).pathname, "docs");
const books = mkdtempSync(path.join(os.tmpdir(), "sornel-shots-"));
const book = path.join(books, "山居笔记.txt");
writeFileSync(
  book,
  [
    "第一章 山雨",
    "　　傍晚的雨从山脊上压下来，先是几点，随后连成一片。林间的小路很快就看不清了，只剩下石阶上一层薄薄的水光。",
    "　　他把书收进怀里，在檐下站了一会儿。远处的钟声隔着雨幕传来，一声比一声低，像是有人在很远的地方翻动旧纸。",
    "　　守夜的老人提着灯出来，看了他一眼，说今夜怕是下不了山了，后院还有一间空屋，被褥是前几日才晒过的。",
    "第二章 灯下",
  ].join("\n"),
);

async function shot(app, name, width, height) {
  const box = { x: 100, y: 100, width, height };
  await app.eval("main", `const w = (await import("./js/shell.js")).currentWindow();
    await w.setSize(${width}, ${height}); await w.setPosition(${box.x}, ${box.y});
    for (let i = 0; i < 400 && (innerWidth !== ${width} || innerHeight !== ${height}); i++) await new Promise((r) => setTimeout(r, 25));
    (await import("./js/surface.js")).render();
    return true;`);
  await app.waitFor(async () => {
    const w = await app.window("main");
    return w.x === box.x && w.y === box.y && w.width === width && w.height === height;
  }, { message: "the window in place" });
  const rgb = await settledCapture(box);
  const file = path.join(docs, name);
  await new Promise((resolve, reject) => {
    const child = execFile("convert", ["-size", `${width}x${height}`, "-depth", "8", "rgb:-", file], (error) =>
      error ? reject(error) : resolve(),
    );
    child.stdin.end(rgb);
  });
  return file;
}

const app = await launchReaderApp();
try {
  // The first start's welcome comes first; the book is opened after it.
  await app.waitFor(() => app.eval("main", `return (await import("./js/surface.js")).textElement().textContent.startsWith("欢迎")`), {
    message: "the welcome",
  });
  await app.eval("main", `return await (await import("./js/local-reading.js")).openLocalBook(${JSON.stringify(book)});`);
  console.log(await shot(app, "strip.png", 760, 40));
  console.log(await shot(app, "multi-line.png", 520, 200));
} finally {
  await app.close();
  rmSync(books, { recursive: true, force: true });
}
process.exit(0);
