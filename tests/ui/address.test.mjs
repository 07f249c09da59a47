import { test } from "node:test";
import assert from "node:assert/strict";
import {
  normaliseAddress,
  comparableAddress,
  directoryAddress,
  fallbackBookTitle,
  bookAddressOf,
} from "../../ui/js/address.js";

test("typed addresses", () => {
  const cases = [
    ["", ""],
    ["   \u3000", ""],
    ["book.example/1.html", "https://book.example/1.html"],
    ["  book.example/1.html\n", "https://book.example/1.html"],
    ["HTTP://Book.Example/1.html", "HTTP://Book.Example/1.html"],
    ["Https://book.example/", "Https://book.example/"],
    ["http://book.example", "http://book.example"],
    ["ftp://book.example/", "https://ftp://book.example/"],
    ["httpbook.example", "https://httpbook.example"],
  ];
  for (const [typed, expected] of cases) assert.equal(normaliseAddress(typed), expected, JSON.stringify(typed));
});

test("comparable addresses ignore the fragment and one trailing slash", () => {
  const same = [
    ["https://b.example/book/1/", "https://b.example/book/1"],
    ["https://b.example/book/1#top", "https://B.EXAMPLE/book/1/"],
    ["https://b.example/", "https://b.example"],
    ["https://b.example/1.html?x=1#a", "https://b.example/1.html?x=1"],
  ];
  for (const [a, b] of same) assert.equal(comparableAddress(a), comparableAddress(b), `${a} ~ ${b}`);
  assert.notEqual(comparableAddress("https://b.example/1.html?x=1"), comparableAddress("https://b.example/1.html?x=2"));
  assert.equal(comparableAddress("https://b.example/a//"), "https://b.example/a/");
  assert.equal(comparableAddress("not an address/"), "not an address");
});

test("directory address and fallback book title", () => {
  const cases = [
    // [address, directory, title]
    ["https://b.example/book/12/345.html?x=1#f", "https://b.example/book/12/", "b.example/book/12"],
    ["https://b.example:8080/345.html", "https://b.example:8080/", "b.example"],
    ["https://b.example/", "https://b.example/", "b.example"],
    ["https://b.example/book//12/", "https://b.example/book/", "b.example/book//12"],
    ["nonsense", "nonsense", "网页小说记录"],
    // An address of megabytes names a book in a few hundred characters.
    [`https://b.example/${"d".repeat(1_000_000)}/1.html`, `https://b.example/${"d".repeat(1_000_000)}/`, `b.example/${"d".repeat(300 - 11)}…`],
  ];
  for (const [address, directory, title] of cases) {
    assert.equal(directoryAddress(address), directory, address);
    assert.equal(fallbackBookTitle(address), title, address);
  }
});

test("book address from a catalog address drops tracking parameters only", () => {
  const cases = [
    ["https://b.example/book/12/", "https://b.example/book/12/"],
    ["https://b.example/book/12/#list", "https://b.example/book/12/"],
    ["https://b.example/info?bid=9&utm_source=x&UTM_medium=y&spm=1&REF=2&from=3", "https://b.example/info?bid=9"],
    ["https://b.example/info?spm=1", "https://b.example/info"],
    ["https://b.example/info?referer=1&fromx=2", "https://b.example/info?referer=1&fromx=2"],
  ];
  for (const [catalog, expected] of cases) {
    assert.equal(bookAddressOf("https://other.example/x.html", catalog), expected, catalog);
  }
});

test("book address from a page address keeps the book's parameters", () => {
  const cases = [
    ["https://b.example/book/12/345.html?id=7&x=1", "https://b.example/book/12/?id=7"],
    ["https://b.example/book/12/345.html#p2", "https://b.example/book/12/"],
    ["https://b.example/read.php?BookId=5&chapter=9&bid=6&BOOKID=8", "https://b.example/?bookid=8&bid=6"],
    ["https://b.example/read?novel=a b&page=2", "https://b.example/?novel=a+b"],
    ["https://b.example/", "https://b.example/"],
    ["nonsense", "nonsense"],
  ];
  for (const [page, expected] of cases) assert.equal(bookAddressOf(page), expected, page);
  // Two pages of one book agree; another book does not.
  assert.equal(bookAddressOf("https://b.example/book/12/1.html"), bookAddressOf("https://b.example/book/12/2_2.html"));
  assert.notEqual(bookAddressOf("https://b.example/book/12/1.html"), bookAddressOf("https://b.example/book/13/1.html"));
});
