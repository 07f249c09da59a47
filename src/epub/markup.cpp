/*
 * Makes the XML documents of a book readable by the HTML parser. declared_encoding searches the
 * first 1024 bytes, lowercased, for an encoding in the XML declaration and then for any charset.
 * decode_document picks a decoder by that label. xml_to_html rewrites the markup in one
 * left-to-right pass: it copies text and comments as they are, escapes CDATA, drops processing
 * instructions and spells out self-closing elements. parse_xml_document runs these in that order
 * and gives the result to html::Document::parse with scripting disabled.
 */
#include "epub/markup.h"

#include <algorithm>
#include <array>

#include "text/ascii.h"
#include "text/decode.h"

namespace sornel::epub {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = text::ascii_lower(c);
  return out;
}

// The value after `key` (which ends in '=' or before one), quoted or bare.
std::string value_after(std::string_view head, std::size_t at) {
  while (at < head.size() && is_space(head[at])) ++at;
  // Spaces around the '=' are passed over, and a missing '=' is tolerated, so "charset gbk" also
  // yields "gbk".
  if (at < head.size() && head[at] == '=') ++at;
  while (at < head.size() && is_space(head[at])) ++at;
  if (at >= head.size()) return {};
  const char quote = head[at];
  std::size_t end;
  // A quoted value runs to its matching quote. A bare one stops at whitespace, '>', ';' or '/', so
  // "charset=utf-8;" and "charset=gbk/>" both end before the stray character.
  if (quote == '"' || quote == '\'') {
    ++at;
    end = head.find(quote, at);
  } else {
    end = at;
    while (end < head.size() && !is_space(head[end]) && head[end] != '>' && head[end] != ';' && head[end] != '/') ++end;
  }
  // An unclosed quote (npos) or a value over 40 characters gives "", which sends declared_encoding
  // on to the next candidate.
  if (end == std::string_view::npos || end - at > 40) return {};
  return lower_ascii(head.substr(at, end - at));
}

// The name is compared lowercased, so "BR" and "Img" count as void too.
bool is_void(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kVoid = {"area", "base",  "br",     "col",  "embed", "hr",
                                                             "img",  "input", "link",   "meta", "source", "track",
                                                             "wbr",  "param", "keygen", "basefont"};
  return std::find(kVoid.begin(), kVoid.end(), lower_ascii(name)) != kVoid.end();
}

// A tag name ends at whitespace, '/', '>', '<' or NUL. In "<br/>" the name is "br", and the '/' is
// left for the self-closing test.
bool is_name_char(char c) { return !is_space(c) && c != '/' && c != '>' && c != '<' && c != '\0'; }

// Only '&', '<' and '>' are escaped, because the result here is only ever element text, never an
// attribute value.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// The tag's name as written, minus an XML prefix when asked (Dublin Core
// names keep theirs: "dc:title" is no HTML title).
std::string_view tag_name(std::string_view name, bool strip_prefixes) {
  if (!strip_prefixes) return name;
  const std::size_t colon = name.find(':');
  // Only the first colon splits, and a name with none, or ending in one ("x:"), is kept whole.
  // "opf:item" gives "item"; the prefix test is lowercased, so "DC:Title" stays.
  if (colon == std::string_view::npos || colon + 1 == name.size()) return name;
  if (lower_ascii(name.substr(0, colon)) == "dc") return name;
  return name.substr(colon + 1);
}

}  // namespace

std::string declared_encoding(std::string_view bytes) {
  // Only the first 1024 bytes are searched, lowercased so that "ENCODING" and "Charset" match;
  // substr clamps a shorter document.
  const std::string head = lower_ascii(bytes.substr(0, 1024));
  if (head.starts_with("<?xml")) {
    const std::size_t end = head.find("?>");
    const std::size_t key = head.find("encoding");
    // An "encoding" past the declaration's "?>" belongs to the body and is ignored; with no "?>"
    // in the head, any position counts.
    if (key != std::string::npos && (end == std::string::npos || key < end)) {
      std::string value = value_after(head, key + 8);
      if (!value.empty()) return value;
    }
  }
  // Every "charset" in the head is tried in turn (7 is its length), so an early one with no usable
  // value does not hide a later one.
  for (std::size_t at = head.find("charset"); at != std::string::npos; at = head.find("charset", at + 7)) {
    std::string value = value_after(head, at + 7);
    if (!value.empty()) return value;
  }
  return {};
}

std::string decode_document(std::string bytes) {
  const std::string label = declared_encoding(bytes);
  // The labels of the Encoding Standard for the decoders we have.
  static constexpr std::array<std::string_view, 11> kGb = {"gbk",      "gb2312",  "gb18030",   "x-gbk",
                                                           "chinese",  "cp936",   "csgb2312",  "windows-936",
                                                           "iso-ir-58", "csiso58gb231280", "gb_2312-80"};
  // The GB labels are listed in lower case to match the lowercased label, and all of them go to
  // the GB18030 decoder.
  if (std::find(kGb.begin(), kGb.end(), label) != kGb.end()) return text::decode(bytes, text::Encoding::Gb18030);
  // A bare "utf-16" label is read as little-endian.
  if (label == "utf-16" || label == "utf-16le") return text::decode(bytes, text::Encoding::Utf16Le);
  if (label == "utf-16be") return text::decode(bytes, text::Encoding::Utf16Be);
  // An empty, unknown or UTF-8 label falls to decode_text_owned, which takes the bytes by move.
  return text::decode_text_owned(std::move(bytes));
}

std::string xml_to_html(std::string_view xml, bool strip_prefixes) {
  std::string out;
  // A sixteenth more room is reserved for the end tags that self-closing elements gain.
  out.reserve(xml.size() + xml.size() / 16);
  std::size_t at = 0;
  while (at < xml.size()) {
    const std::size_t open = xml.find('<', at);
    // Text after the last '<' is copied unchanged.
    if (open == std::string_view::npos) {
      out.append(xml.substr(at));
      break;
    }
    out.append(xml.substr(at, open - at));
    const std::string_view rest = xml.substr(open);
    if (rest.starts_with("<!--")) {
      const std::size_t end = xml.find("-->", open + 4);
      // An unterminated comment is copied through to the end of the input.
      const std::size_t stop = end == std::string_view::npos ? xml.size() : end + 3;
      out.append(xml.substr(open, stop - open));
      at = stop;
    } else if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = xml.find("]]>", open + 9);
      const std::size_t stop = end == std::string_view::npos ? xml.size() : end;
      // Escaping keeps CDATA content as text: "<![CDATA[a<b]]>" becomes "a&lt;b". Without "]]>",
      // everything to the end is escaped.
      append_escaped(out, xml.substr(open + 9, stop - open - 9));
      at = end == std::string_view::npos ? xml.size() : end + 3;
    } else if (rest.starts_with("<?")) {
      const std::size_t end = xml.find("?>", open + 2);
      // Processing instructions, the XML declaration among them, are dropped; an unclosed one
      // drops the rest of the input.
      at = end == std::string_view::npos ? xml.size() : end + 2;
    } else if (rest.size() > 1 && (rest[1] == '/' || rest[1] == '!')) {
      // End tags and doctypes keep their form; an end tag loses its prefix like its start tag.
      std::size_t name_from = open + 1;
      if (rest[1] == '/') {
        ++name_from;
        std::size_t name_to = name_from;
        while (name_to < xml.size() && is_name_char(xml[name_to])) ++name_to;
        out += "</";
        out.append(tag_name(xml.substr(name_from, name_to - name_from), strip_prefixes));
        // Only "</" and the name are written here. Whatever follows the name, down to '>', is
        // copied as text by the next round of the loop.
        at = name_to;
      } else {
        out += '<';
        // A doctype or other "<!" form emits only its '<', and the rest is copied as text on the
        // next rounds.
        at = open + 1;
      }
    } else if (rest.size() > 1 && is_name_char(rest[1])) {
      std::size_t name_to = open + 1;
      while (name_to < xml.size() && is_name_char(xml[name_to])) ++name_to;
      const std::string_view name = tag_name(xml.substr(open + 1, name_to - open - 1), strip_prefixes);
      // The attributes, quoted values passed over whole.
      std::size_t cursor = name_to;
      char quote = 0;
      // A '>' inside a quoted attribute value does not end the tag.
      while (cursor < xml.size()) {
        const char c = xml[cursor];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        ++cursor;
      }
      // A tag with no closing '>' is copied unchanged to the end, and the loop stops.
      if (cursor >= xml.size()) {
        out.append(xml.substr(open));
        break;
      }
      std::size_t attributes_end = cursor;
      // A '/' right before '>' marks self-closing only when it follows the name. For "<title/>"
      // the name stops at '/', so name_to points at it and cursor at '>'. The attributes are empty
      // and the output is "<title></title>", while "<br/>" becomes just "<br>".
      const bool self_closing = attributes_end > name_to && xml[attributes_end - 1] == '/';
      if (self_closing) --attributes_end;
      out += '<';
      out.append(name);
      out.append(xml.substr(name_to, attributes_end - name_to));
      out += '>';
      if (self_closing && !is_void(name)) {
        out += "</";
        out.append(name);
        out += '>';
      }
      at = cursor + 1;
    } else {
      // A '<' that starts no tag, as in "a < b", is copied as it is.
      out += '<';
      at = open + 1;
    }
  }
  return out;
}

html::Document parse_xml_document(std::string bytes, bool strip_prefixes) {
  const std::string text = decode_document(std::move(bytes));
  return html::Document::parse(xml_to_html(text, strip_prefixes), html::Scripting::disabled);
}

}  // namespace sornel::epub
