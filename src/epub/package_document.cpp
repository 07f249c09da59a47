/*
 * Reads the container, package and encryption documents of an EPUB and turns their hrefs into
 * entry paths. Each document is parsed through parse_xml_document with prefixes stripped.
 * resolve_reference maps an href against the folder of the entry that holds it. The package's
 * manifest items, once resolved this way, are looked up by id from the spine.
 */
#include "epub/package_document.h"

#include <optional>

#include "epub/markup.h"
#include "html/document.h"
#include "url/percent_encoding.h"

namespace sornel::epub {
namespace {

// Splits on space, tab, LF and CR and matches a whole token exactly: "nav scripted" has "nav",
// "navigation" does not.
bool has_token(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] == ' ' || list[at] == '\t' || list[at] == '\n' || list[at] == '\r')) ++at;
    std::size_t end = at;
    while (end < list.size() && list[end] != ' ' && list[end] != '\t' && list[end] != '\n' && list[end] != '\r') ++end;
    if (end > at && list.substr(at, end - at) == token) return true;
    at = end;
  }
  return false;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<Reference> resolve_reference(std::string_view base, std::string_view href) {
  std::string_view target = href;
  std::string fragment;
  // The fragment is split off and percent-decoded on its own before the query is dropped.
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) {
    fragment = url::percent_decode(target.substr(hash + 1));
    target = target.substr(0, hash);
  }
  if (const std::size_t query = target.find('?'); query != std::string_view::npos) target = target.substr(0, query);
  // A scheme ("http:", "mailto:") leads out of the book.
  if (const std::size_t colon = target.find(':'); colon != std::string_view::npos) {
    if (target.find('/') == std::string_view::npos || colon < target.find('/')) return std::nullopt;
  }
  std::vector<std::string> parts;
  // A relative target starts from the folders of `base`. With base "OEBPS/text/ch1.xhtml" and href
  // "../img/a%20b.png#f", parts start as OEBPS, text; ".." drops text, giving "OEBPS/img/a b.png"
  // with fragment "f".
  if (!target.starts_with('/')) {
    const std::size_t slash = base.rfind('/');
    // A base with no slash lies at the root and adds no folder.
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : base.substr(0, slash);
    while (!folder.empty()) {
      const std::size_t next = folder.find('/');
      parts.emplace_back(folder.substr(0, next));
      if (next == std::string_view::npos) break;
      folder.remove_prefix(next + 1);
    }
  }
  const std::string decoded = url::percent_decode(target);
  std::string_view rest = decoded;
  bool any = false;
  while (true) {
    const std::size_t next = rest.find('/');
    const std::string_view part = rest.substr(0, next);
    if (part == "..") {
      // A ".." past the root leaves the container, so nothing is returned.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
      any = true;
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  // An empty reference names the document itself.
  if (!any && decoded.empty()) {
    // So "#note" resolves to `base` with the fragment "note".
    return Reference{std::string(base), fragment};
  }
  std::string path;
  for (const auto& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  // Nothing is returned when no segment is left, as for "x/.." from a root-level base.
  if (path.empty()) return std::nullopt;
  return Reference{std::move(path), std::move(fragment)};
}

Result<std::string> parse_container_document(std::string bytes) {
  const html::Document document = parse_xml_document(std::move(bytes), true);
  std::optional<std::string> first;
  for (const auto& rootfile : document.select("rootfile")) {
    const auto path = rootfile.attribute("full-path");
    // Rootfiles with no full-path, or an empty one, are passed over; the path is trimmed and then
    // percent-decoded.
    if (!path || path->empty()) continue;
    const std::string full = url::percent_decode(trimmed(*path));
    // The first rootfile of the package media type wins at once; otherwise the first usable one is
    // kept to fall back on.
    if (rootfile.attribute("media-type").value_or("") == "application/oebps-package+xml") return full;
    if (!first) first = full;
  }
  if (first) return *first;
  // With no usable rootfile, the failure names the container document.
  return fail("container.xml");
}

PackageDocument parse_package_document(std::string bytes, std::string_view path) {
  const html::Document document = parse_xml_document(std::move(bytes), true);
  struct Item {
    std::string id;
    std::string path;
    bool is_nav;
  };
  std::vector<Item> items;
  PackageDocument package;
  // Manifest items keep manifest order. An item with no href, or with an href that leads out of
  // the container, is left out.
  for (const auto& item : document.select("item")) {
    const auto href = item.attribute("href");
    if (!href) continue;
    auto reference = resolve_reference(path, trimmed(*href));
    if (!reference) continue;
    const bool nav = has_token(item.attribute("properties").value_or(""), "nav");
    // Only the first item with the nav property becomes nav_path.
    if (nav && package.nav_path.empty()) package.nav_path = reference->path;
    items.push_back({std::string(item.attribute("id").value_or("")), std::move(reference->path), nav});
  }
  // A linear search returns the first item with that id, so among duplicate ids the earlier one
  // wins.
  auto find = [&](std::string_view id) -> const Item* {
    for (const auto& item : items) {
      if (item.id == id) return &item;
    }
    return nullptr;
  };
  const auto spine = document.select_first("spine");
  if (spine) {
    // EPUB 2 names the NCX on the spine; EPUB 3 keeps it for older readers.
    if (const auto toc = spine->attribute("toc")) {
      // The spine's toc attribute names the NCX by its manifest id.
      if (const Item* ncx = find(trimmed(*toc))) package.ncx_path = ncx->path;
    }
    for (const auto& itemref : spine->select("itemref")) {
      // Itemrefs whose idref names no manifest item are skipped. An itemref is linear unless its
      // trimmed linear attribute is exactly "no"; a missing attribute counts as "yes".
      const Item* item = find(trimmed(itemref.attribute("idref").value_or("")));
      if (item == nullptr) continue;
      package.spine.push_back({item->path, trimmed(itemref.attribute("linear").value_or("yes")) != "no", item->is_nav});
    }
  }
  // Without a usable spine toc, the first manifest item of the NCX media type whose href resolves
  // is taken.
  if (package.ncx_path.empty()) {
    for (const auto& item : document.select("item")) {
      if (item.attribute("media-type").value_or("") != "application/x-dtbncx+xml") continue;
      if (auto reference = resolve_reference(path, trimmed(item.attribute("href").value_or("")))) {
        package.ncx_path = reference->path;
        break;
      }
    }
  }
  return package;
}

std::vector<std::string> parse_encryption_document(std::string bytes) {
  const html::Document document = parse_xml_document(std::move(bytes), true);
  std::vector<std::string> encrypted;
  for (const auto& data : document.select("encrypteddata")) {
    const auto method = data.select_first("encryptionmethod");
    // Data with no EncryptionMethod has an empty algorithm and so counts as encrypted.
    const std::string_view algorithm = method ? method->attribute("algorithm").value_or("") : "";
    if (algorithm == "http://www.idpf.org/2008/embedding" || algorithm == "http://ns.adobe.com/pdf/enc#RC") continue;
    for (const auto& reference : data.select("cipherreference")) {
      // URIs here are relative to the container's root.
      if (auto resolved = resolve_reference("", trimmed(reference.attribute("uri").value_or("")))) {
        encrypted.push_back(std::move(resolved->path));
      }
    }
  }
  return encrypted;
}

}  // namespace sornel::epub
