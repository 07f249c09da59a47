// Long texts cross the page bridge in pieces, both ways. A stand-in shell
// keeps texts as UTF-8, as the real one does, so a piece cut between the two
// halves of a surrogate pair would come back changed.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import { invoke, fetchServedText, serveText, pieceEnd } from "../../ui/js/shell.js";
import { BRIDGE } from "../../ui/js/constants.js";

const utf8 = new TextEncoder();
const text = new TextDecoder();

/** A shell that keeps texts by address and gives them out `takeBytes` at a time. */
function fakeShell({ takeBytes = 7, answer = "null" } = {}) {
  const kept = new Map();
  const calls = [];
  let next = 0;
  globalThis.__sornelPost = async ({ method, params }) => {
    calls.push({ method, size: params.text?.length ?? 0, for: params.for });
    if (method === "serveText") {
      const bytes = utf8.encode(params.text);
      if (params.address === undefined) {
        const address = `sornel://app/served/${next++}`;
        kept.set(address, bytes);
        return address;
      }
      if (!kept.has(params.address)) throw "文本已不可用。";
      kept.set(params.address, new Uint8Array([...kept.get(params.address), ...bytes]));
      return params.address;
    }
    if (method === "takeText") {
      const bytes = kept.get(params.address);
      if (!bytes) throw "文本已不可用。";
      let end = Math.min(bytes.length, takeBytes);
      while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end += 1;
      kept.delete(params.address);
      if (end < bytes.length) kept.set(params.address, bytes.subarray(end));
      return { text: text.decode(bytes.subarray(0, end)), more: end < bytes.length };
    }
    if (method === "invoke") {
      if (answer.length <= 16) return answer;
      const address = `sornel://app/served/${next++}`;
      kept.set(address, utf8.encode(answer));
      return { address };
    }
    throw `未知的桥接方法：${method}。`;
  };
  return { kept, calls };
}

afterEach(() => {
  delete globalThis.__sornelPost;
});

test("piece ends never split a surrogate pair and always move on", () => {
  const cases = [
    ["a😀b", 0, 1, 1],
    ["a😀b", 0, 2, 1],
    ["a😀b", 0, 3, 3],
    ["a😀b", 1, 1, 3],
    ["a😀b", 3, 5, 4],
    ["abc", 0, 10, 3],
    ["", 0, 4, 0],
  ];
  for (const [value, from, size, end] of cases) assert.equal(pieceEnd(value, from, size), end, `${value} ${from} ${size}`);
});

test("a long text goes to the shell in pieces and comes back whole", async () => {
  const piece = BRIDGE.textPiece;
  // Surrogate pairs across the first two piece edges, CJK and an empty line between.
  const long = "甲".repeat(piece - 1) + "😀" + "x".repeat(piece - 2) + "🀄🀄" + "\n\n第二章\n" + "乙".repeat(1000);
  const shell = fakeShell({ takeBytes: 100_000 });
  const address = await serveText(long);
  assert.ok(shell.calls.length >= 3, "more than one piece");
  assert.ok(shell.calls.every((c) => c.size <= piece), "no piece over the limit");
  assert.equal(await fetchServedText(address), long);
  await assert.rejects(fetchServedText(address), /文本已不可用/, "taken once");

  const forTool = fakeShell();
  assert.equal(await fetchServedText(await serveText("短", "tool-1")), "短");
  assert.deepEqual(forTool.calls.filter((c) => c.method === "serveText").map((c) => c.for), ["tool-1"], "the taker named once");
  assert.equal(await fetchServedText(await serveText("")), "");
});

test("a long command answer is taken by its address; a short one comes at once", async () => {
  const catalog = { title: "长书", chapters: Array.from({ length: 50 }, (_, i) => ({ title: `第${i + 1}章 😀`, url: `/b/${i}` })) };
  const shell = fakeShell({ answer: JSON.stringify(catalog) });
  assert.deepEqual(await invoke("fetch_catalog", { url: "/b/" }), catalog);
  assert.ok(shell.calls.filter((c) => c.method === "takeText").length > 10, "in pieces");
  assert.equal(shell.kept.size, 0, "nothing left behind");

  fakeShell({ answer: '{"a":[1,2]}' });
  assert.deepEqual(await invoke("existing_files", { paths: [] }), { a: [1, 2] });
});
