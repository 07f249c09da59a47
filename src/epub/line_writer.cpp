/*
 * Turns a content document's element openings, closings and text nodes into lines appended to a
 * shared string. Block elements end the current line, and the contents of skipped and svg elements
 * are dropped through depth counters. Whitespace collapses into one pending blank that is written
 * only before the next word, while text inside pre keeps its line breaks. Closed headings are
 * recorded as spans of the output, and anchors still waiting for a position get the offset of the
 * current line.
 */
#include "epub/line_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace sornel::epub {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where the run of non-blanks from `at` ends, eight bytes at a time while
// none of them is below '!' (novels are mostly multi-byte text).
std::size_t word_end(std::string_view data, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  while (at + 8 <= data.size()) {
    std::uint64_t bytes;
    std::memcpy(&bytes, data.data() + at, 8);
    // Nonzero exactly when some byte of the eight is below '!'; bytes with the high bit set, as in
    // multi-byte UTF-8, never trip it, so the byte-by-byte loop finishes only the last stretch.
    if (((bytes - kOnes * '!') & ~bytes & kHighs) != 0) break;
    at += 8;
  }
  while (at < data.size() && !is_space(data[at])) ++at;
  return at;
}

bool one_of(std::string_view name, const auto& names) { return std::find(names.begin(), names.end(), name) != names.end(); }

constexpr std::array<std::string_view, 12> kSkipped = {"head",   "script", "style", "template", "rt",     "rp",
                                                       "title",  "noscript", "iframe", "button", "select", "datalist"};
constexpr std::array<std::string_view, 40> kBlocks = {
    "address", "article", "aside",   "blockquote", "body",   "caption", "center", "dd",   "details", "dialog",
    "dir",     "div",     "dl",      "dt",         "fieldset", "figcaption", "figure", "footer", "form", "h1",
    "h2",      "h3",      "h4",      "h5",         "h6",     "header",  "hgroup", "hr",   "li",      "main",
    "menu",    "nav",     "ol",      "p",          "pre",    "section", "summary", "table", "tr",     "ul"};

bool is_heading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The code point starting at `at` (a lead byte of valid UTF-8).
char32_t code_point_at(std::string_view text, std::size_t at) {
  // Bytes past the end read as 0, so a truncated sequence cannot index out of range.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(i < text.size() ? text[i] : 0); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (char32_t{lead & 0x1Fu} << 6) | (byte(at + 1) & 0x3Fu);
  if (lead < 0xF0) return (char32_t{lead & 0x0Fu} << 12) | (char32_t{byte(at + 1) & 0x3Fu} << 6) | (byte(at + 2) & 0x3Fu);
  return (char32_t{lead & 0x07u} << 18) | (char32_t{byte(at + 1) & 0x3Fu} << 12) | (char32_t{byte(at + 2) & 0x3Fu} << 6) |
         (byte(at + 3) & 0x3Fu);
}

// CSS Text: a line break between two East Asian wide characters (Hangul
// aside) is dropped rather than shown as a blank, so hard-wrapped Chinese
// reads as one line.
bool is_wide(char32_t c) {
  return (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

bool LineWriter::opens_content(std::string_view name) {
  // Every element nested inside a skipped one is counted too, so leave() can pop one level per
  // close whatever its name: <head><title></title></head> goes 1, 2, 1, 0.
  if (skip_depth_ > 0 || one_of(name, kSkipped)) {
    ++skip_depth_;
    return false;
  }
  if (svg_depth_ > 0 || name == "svg") {
    ++svg_depth_;
    // Inside svg only an image element leaves a mark in the text, the image placeholder.
    if (name == "image") put_image();
    return false;
  }
  // An opening block ends the line before it, so its text starts on a fresh line.
  if (one_of(name, kBlocks)) end_line();
  return true;
}

void LineWriter::open(std::string_view name, bool image_input) {
  if (is_heading(name)) {
    // Only the outermost heading records where it starts; nested headings only deepen the count.
    if (heading_depth_++ == 0) heading_from_ = out_.size();
  } else if (name == "br") {
    end_line();
  } else if (name == "img" || image_input) {
    put_image();
  } else if (name == "pre") {
    ++pre_depth_;
  } else if ((name == "td" || name == "th") && out_.size() > line_start_) {
    pending_ = Pending::space;
  }
}

void LineWriter::leave(std::string_view name) {
  if (skip_depth_ > 0) {
    --skip_depth_;
    return;
  }
  if (svg_depth_ > 0) {
    --svg_depth_;
    return;
  }
  if (name == "pre" && pre_depth_ > 0) --pre_depth_;
  if (one_of(name, kBlocks)) end_line();
  // The span runs from the heading's first byte to the newline that end_line just wrote; a heading
  // that wrote nothing leaves no span.
  if (is_heading(name) && heading_depth_ > 0 && --heading_depth_ == 0) {
    end_line();
    if (out_.size() > heading_from_) headings_.push_back({heading_from_, out_.size() - 1});
  }
}

void LineWriter::text(std::string_view data) {
  if (skip_depth_ > 0 || svg_depth_ > 0) return;
  if (pre_depth_ > 0) {
    put_preformatted(data);
    return;
  }
  std::size_t at = 0;
  while (at < data.size()) {
    if (is_space(data[at])) {
      bool line_break = false;
      while (at < data.size() && is_space(data[at])) line_break |= data[at++] == '\n';
      // Blanks at the start of a line are dropped rather than kept pending.
      if (out_.size() > line_start_) {
        // A blank already waiting stays one; a break among them may vanish between wide characters.
        if (line_break && pending_ != Pending::space) pending_ = Pending::segment_break;
        else pending_ = Pending::space;
      }
      continue;
    }
    const std::size_t end = word_end(data, at);
    put_word(data.substr(at, end - at));
    at = end;
  }
}

void LineWriter::put_word(std::string_view word) {
  if (pending_ != Pending::none && out_.size() > line_start_) {
    bool blank = true;
    if (pending_ == Pending::segment_break) {
      std::size_t last = out_.size() - 1;
      while (last > line_start_ && (static_cast<unsigned char>(out_[last]) & 0xC0) == 0x80) --last;
      // "你" then a break then "好" joins with no blank; "a" then a break then "好" gets one.
      blank = !(is_wide(code_point_at(out_, last)) && is_wide(code_point_at(word, 0)));
    }
    if (blank) out_ += ' ';
  }
  pending_ = Pending::none;
  out_.append(word);
}

void LineWriter::put_image() { put_word(kImage); }

// A blank line in pre adds nothing, because end_line writes a newline only after text.
void LineWriter::put_preformatted(std::string_view data) {
  for (const char c : data) {
    if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      out_ += c;
    }
  }
}

void LineWriter::end_line() {
  // Blanks at the end of a line are no part of it.
  while (out_.size() > line_start_ && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
  // An empty line writes nothing, so repeated block ends never make blank lines.
  if (out_.size() > line_start_) {
    out_ += '\n';
    line_start_ = out_.size();
  }
  pending_ = Pending::none;
}

void LineWriter::note_anchor(std::string_view id) {
  if (id.empty()) return;
  const auto found = anchors_.find(std::string(id));
  // Only ids already in the map are recorded, and only at their first sighting; the offset is the
  // start of the line the element's text will go on.
  if (found != anchors_.end() && found->second == kNotFound) found->second = line_start_;
}

}  // namespace sornel::epub
