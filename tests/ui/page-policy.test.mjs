// Every program page forbids frames, a base address and form targets, so
// nothing a page shows can bring in another document or send one away.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

const UI = new URL("../../ui/", import.meta.url).pathname;

function pages(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return pages(full);
    return entry.name.endsWith(".html") ? [full] : [];
  });
}

test("each page's policy refuses frames, base addresses, form targets and plugins", () => {
  const found = pages(UI);
  assert.ok(found.length >= 5, found.join());
  for (const file of found) {
    const html = readFileSync(file, "utf8");
    const metas = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/g)];
    assert.equal(metas.length, 1, `${file}: one policy`);
    // The policy comes before anything it governs.
    assert.ok(html.indexOf(metas[0][0]) < html.search(/<script|<link|<base|<iframe|<form/i) || html.search(/<script|<link/i) < 0, file);
    const directives = new Map(
      metas[0][1].split(";").map((d) => d.trim().split(/\s+/)).filter((d) => d[0]).map(([name, ...values]) => [name, values.join(" ")]),
    );
    for (const name of ["frame-src", "base-uri", "form-action", "object-src"]) {
      assert.equal(directives.get(name), "'none'", `${file}: ${name}`);
    }
    assert.ok(!/<iframe|<frame|<form|<base/i.test(html), `${file}: no frame, form or base element`);
  }
});
