// Smart chapter split of a 20 MB novel against splitting the same text into
// its lines in the same run (the exact split is the core's now), printed as a ratio.
// The book is hard-wrapped at 35 characters, begins with a table of contents
// and has 2,000 chapters, so every smart rule has work to do; a second book
// with one paragraph per line measures the split without joins.
// Run: node bench/smart_chapters_bench.mjs

import { splitSmartChapters } from "../ui/js/smart-chapters.js";

const TARGET_BYTES = 20 * 1024 * 1024;
const CHAPTERS = 2000;
const WIDTH = 35;
const SENTENCES = [
  "风从山谷里吹来，带着潮湿的泥土气息，",
  "远处的灯火一盏一盏熄灭。",
  "他握紧了手中的剑，低声道：“走吧。”",
  "夜色很深，谁也没有说话，只有马蹄声在石板路上回响，",
  "直到天边泛起鱼肚白。",
];

/** Chinese numerals for a chapter number, as a heading writes them. */
function chinese(n) {
  const digits = "零一二三四五六七八九";
  const units = ["", "十", "百", "千"];
  const text = [...String(n)].map((d, i, all) => (d === "0" ? "零" : digits[d] + units[all.length - 1 - i])).join("");
  return text.replace(/零+/g, "零").replace(/零$/, "").replace(/^一十/, "十");
}

/** A novel of about 20 MB in UTF-8, either hard-wrapped or one paragraph per line. */
function novel(wrapped) {
  const parts = ["长夜行", "作者：无名", "", "目录"];
  for (let c = 1; c <= CHAPTERS; c++) parts.push(`第${String(c).padStart(4, "0")}章 夜行之${c}`);
  parts.push("");
  // Stay just under the 20 MB file limit.
  const perChapter = Math.floor((TARGET_BYTES * 0.95) / 3 / CHAPTERS);
  for (let c = 1; c <= CHAPTERS; c++) {
    parts.push(`第${chinese(c)}章 夜行之${c}`, "");
    let written = 0;
    for (let p = 0; written < perChapter; p++) {
      let paragraph = "";
      for (let s = 0; s < 6; s++) paragraph += SENTENCES[(c + p + s) % SENTENCES.length];
      written += paragraph.length + 2;
      if (!wrapped) {
        parts.push(`\u3000\u3000${paragraph}`);
        continue;
      }
      paragraph = `\u3000\u3000${paragraph}`;
      for (let at = 0; at < paragraph.length; at += WIDTH) parts.push(paragraph.slice(at, at + WIDTH));
    }
    parts.push("");
  }
  return parts.join("\r\n");
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** The reference: the text cut into its lines, as both splits begin. */
const splitLines = (text) => ({ chapters: text.split(/\r\n|\r|\n/) });

function time(split, text) {
  const t0 = performance.now();
  const book = split(text, "长夜行.txt");
  return { ms: performance.now() - t0, chapters: book.chapters.length };
}

for (const wrapped of [true, false]) {
  const text = novel(wrapped);
  const exact = [];
  const smart = [];
  let counts;
  // Alternate the two so that neither gains from the other's warm-up.
  for (let round = 0; round < 7; round++) {
    const e = time(splitLines, text);
    const s = time(splitSmartChapters, text);
    exact.push(e.ms);
    smart.push(s.ms);
    counts = [e.chapters, s.chapters];
  }
  const bytes = Buffer.byteLength(text);
  console.log(
    `${wrapped ? "wrapped" : "unwrapped"} book, ${(bytes / 1048576).toFixed(1)} MB, ${text.length} code units: ` +
      `smart split ${(median(smart) / median(exact)).toFixed(2)} x splitting into lines ` +
      `(median ${median(smart).toFixed(0)} ms vs ${median(exact).toFixed(0)} ms; ${counts[1]} chapters, ${counts[0]} lines)`,
  );
}
