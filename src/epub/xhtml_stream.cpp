/*
 * Turns an XHTML document into lines straight from its text, without building a tree, for
 * documents whose HTML parse it can predict. Stream walks text runs and tags in one pass and moves
 * through phases from before_html to after_html. It keeps the open elements from body down, the
 * open lists and items, and counts of open p and a elements, and it feeds text and enter/leave
 * calls to a LineWriter. Any form whose parse could differ from what its tags say makes it return
 * false. append_streamed_lines then restores out, headings and, when it held any, anchors.
 */
#include "epub/xhtml_stream.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "epub/line_writer.h"
#include "text/unicode.h"

namespace sornel::epub {
namespace {

constexpr auto npos = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_lower(c) || is_digit(c) || (c >= 'A' && c <= 'Z'); }
// Names take only lowercase letters, digits and '-', so an uppercase letter ends the name and the
// tag is then refused as malformed.
bool is_name_char(char c) { return is_lower(c) || is_digit(c) || c == '-'; }
bool all_space(std::string_view text) { return std::all_of(text.begin(), text.end(), is_space); }

bool one_of(std::string_view name, const auto& names) { return std::find(names.begin(), names.end(), name) != names.end(); }

bool is_heading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool is_item(std::string_view name) { return name == "li" || name == "dd" || name == "dt"; }
bool is_list(std::string_view name) { return name == "ul" || name == "ol" || name == "menu" || name == "dl"; }

// Elements the HTML parser treats otherwise than their tags say: tables
// (foster parenting), forms and their controls, foreign content, raw text
// holding markup, frames, the leading newline of pre, and the document's
// own elements met again.
constexpr std::array<std::string_view, 36> kDeclined = {
    "applet", "bgsound", "body",     "button", "caption",  "col",    "colgroup", "form",     "frame",
    "frameset", "head",  "html",     "iframe", "image",    "isindex", "listing", "marquee",  "math",
    "menuitem", "nobr",  "noembed",  "noframes", "noscript", "object", "optgroup", "option", "plaintext",
    "pre",    "select",  "svg",      "table",  "tbody",    "td",     "template", "textarea", "tfoot"};
// The rest of the declined elements, checked together with kDeclined.
constexpr std::array<std::string_view, 4> kDeclinedToo = {"th", "thead", "tr", "xmp"};

// Start tags that close an open p.
constexpr std::array<std::string_view, 39> kClosesP = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",  "div",     "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main",  "menu", "nav",     "ol",
    "p",       "search",  "section", "summary",  "ul",     "h1",      "h2",    "h3",   "h4",      "h5",
    "h6",      "pre",     "listing", "form",     "plaintext", "table", "hr",   "xmp",  "dd"};
// The rest of the start tags that close a p, checked together with kClosesP.
constexpr std::array<std::string_view, 2> kClosesPToo = {"dt", "li"};

constexpr std::array<std::string_view, 15> kVoid = {"area", "base", "basefont", "br",   "embed", "hr",    "img",  "input",
                                                    "keygen", "link", "meta",   "param", "source", "track", "wbr"};

// Elements an open one of which the ruby start tags close.
constexpr std::array<std::string_view, 10> kImpliedEnd = {"dd", "dt", "li", "optgroup", "option",
                                                          "p",  "rb", "rp", "rt",       "rtc"};

// Their content is skipped unread, and it may hold no '<' at all.
constexpr std::array<std::string_view, 3> kRawText = {"script", "style", "title"};


// A character reference at `text` (which starts with '&'): appends what it
// stands for and gives its length, or 0 for one the HTML parser reads by
// rules not kept here (other names, no semicolon, replaced code points).
std::size_t reference(std::string_view text, std::string& out) {
  // With no letter, digit or '#' after the '&', the ampersand is literal and uses one character.
  if (text.size() < 2 || (!is_alnum(text[1]) && text[1] != '#')) {
    out += '&';
    return 1;
  }
  // Only as far as the longest reference kept here could reach.
  const std::size_t semicolon = text.substr(0, 12).find(';', 1);
  if (semicolon == npos) return 0;
  const std::string_view name = text.substr(1, semicolon - 1);
  if (name.empty()) return 0;
  if (name[0] != '#') {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed = {
        {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00A0"}}};
    for (const auto& [known, value] : kNamed) {
      if (name == known) {
        out.append(value);
        return semicolon + 1;
      }
    }
    // Any other name, such as "&copy;", gives 0 and refuses the reference.
    return 0;
  }
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // At most 7 digits are taken, which keeps the value well within char32_t in either base.
  if (digits.empty() || digits.size() > 7) return 0;
  char32_t value = 0;
  for (const char c : digits) {
    int digit;
    if (is_digit(c)) digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  // Refused: NUL, C0 controls other than tab and LF (so CR and FF are refused), DEL and C1,
  // surrogates, values past 0x10FFFF, and noncharacters (U+FDD0 to U+FDEF, and any value ending in
  // FFFE or FFFF).
  const bool replaced = value == 0 || (value < 0x20 && value != '\t' && value != '\n') ||
                        (value >= 0x7F && value <= 0x9F) || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF ||
                        (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE;
  if (replaced) return 0;
  text::append_code_point(out, value);
  // For "&#x41;" the semicolon is at 5, the name is "#x41", and the digits "41" give 0x41; 'A' is
  // appended and 6 is returned.
  return semicolon + 1;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// The first of a tag's attributes by that name, as the HTML parser keeps it.
struct Attributes {
  // Refers to the Stream's attributes_, which the next start tag clears.
  const std::vector<Attribute>& all;
  std::optional<std::string_view> operator()(std::string_view name) const {
    for (const auto& attribute : all) {
      if (attribute.name == name) return attribute.value;
    }
    return std::nullopt;
  }
};

class Stream {
 public:
  // Views into `text` are kept in open_, attributes_ and text_view_, so the text must outlive the
  // Stream.
  Stream(std::string_view text, LineWriter& writer) : s_(text), writer_(writer) {}

  // Alternates text runs and markup; any refused form ends the run at once with false.
  bool run() {
    while (at_ < s_.size()) {
      const std::size_t lt = s_.find('<', at_);
      const std::size_t end = lt == npos ? s_.size() : lt;
      if (end > at_ && !text(s_.substr(at_, end - at_))) return false;
      if (lt == npos) break;
      at_ = lt;
      if (!markup()) return false;
    }
    // The document must have reached </body> or <body/>. The body is left in the writer only here.
    if (phase_ != Phase::after_body && phase_ != Phase::after_html) return false;
    writer_.leave("body");
    return true;
  }

 private:
  enum class Phase { before_html, before_head, in_head, after_head, in_body, after_body, after_html };

  // Text nodes come whole, as the tree holds them: a view of the document
  // while nothing in them needs decoding.
  void add_raw(std::string_view chunk) {
    // Text stays a view into s_ while each new chunk directly follows the last one, as the pieces
    // of "a & b" do. A chunk that does not follow on, or a decoded reference, moves the text into
    // text_.
    if (chunk.empty()) return;
    if (!decoded_) {
      if (text_view_.empty()) {
        text_view_ = chunk;
        return;
      }
      if (text_view_.data() + text_view_.size() == chunk.data()) {
        text_view_ = std::string_view(text_view_.data(), text_view_.size() + chunk.size());
        return;
      }
    }
    decoded().append(chunk);
  }
  // Copies the pending view into text_ the first time owned text is needed; later chunks are
  // appended there.
  std::string& decoded() {
    if (!decoded_) {
      text_.assign(text_view_);
      text_view_ = {};
      decoded_ = true;
    }
    return text_;
  }
  // Hands the pending text to the writer as one text node and empties it.
  void flush() {
    if (decoded_) {
      writer_.text(text_);
      text_.clear();
      decoded_ = false;
    } else if (!text_view_.empty()) {
      writer_.text(text_view_);
      text_view_ = {};
    }
  }

  bool text(std::string_view chunk) {
    // Outside the body only whitespace is accepted, and it is dropped.
    if (phase_ != Phase::in_body) return all_space(chunk);
    for (std::size_t amp; (amp = chunk.find('&')) != npos;) {
      add_raw(chunk.substr(0, amp));
      chunk.remove_prefix(amp);
      if (chunk.size() < 2 || (!is_alnum(chunk[1]) && chunk[1] != '#')) {
        add_raw(chunk.substr(0, 1));  // a bare ampersand is itself
        chunk.remove_prefix(1);
        continue;
      }
      const std::size_t used = reference(chunk, decoded());
      // A reference the stream does not decode refuses the whole document.
      if (used == 0) return false;
      chunk.remove_prefix(used);
    }
    add_raw(chunk);
    return true;
  }

  bool markup() {
    const std::string_view rest = s_.substr(at_);
    if (rest.starts_with("<!--")) {
      const std::size_t end = s_.find("-->", at_ + 4);
      if (end == npos) return false;
      const std::string_view comment = s_.substr(at_ + 4, end - at_ - 4);
      // Only comments that read alike in HTML and XML pass: none may start with ">" or "->", end
      // in "-" or hold "--". An unclosed comment refuses the document.
      if (comment.starts_with(">") || comment.starts_with("->") || comment.ends_with("-") ||
          comment.find("--") != npos) {
        return false;
      }
      if (phase_ == Phase::in_body) flush();  // a comment parts the text around it
      at_ = end + 3;
      return true;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = s_.find("]]>", at_ + 9);
      if (end == npos) return false;
      const std::string_view content = s_.substr(at_ + 9, end - at_ - 9);
      // In the body, a CDATA section's content is taken as literal text with no reference
      // decoding; elsewhere it must be whitespace.
      if (phase_ == Phase::in_body) add_raw(content);
      else if (!all_space(content)) return false;
      at_ = end + 3;
      return true;
    }
    if (rest.starts_with("<?")) {
      // Processing instructions are skipped, and an unclosed one refuses the document.
      const std::size_t end = s_.find("?>", at_ + 2);
      if (end == npos) return false;
      at_ = end + 2;
      return true;
    }
    if (rest.starts_with("<!")) {
      const std::size_t end = s_.find('>', at_);
      // A doctype is accepted only before <html> and only without an internal subset ('[').
      if (phase_ != Phase::before_html || end == npos || s_.substr(at_, end - at_).find('[') != npos) return false;
      at_ = end + 1;
      return true;
    }
    if (rest.starts_with("</")) return end_tag();
    // A tag must begin with a lowercase letter; anything else after '<' refuses the document.
    if (rest.size() > 1 && is_lower(rest[1])) return start_tag();
    return false;
  }

  std::size_t name_end(std::size_t from) const {
    while (from < s_.size() && is_name_char(s_[from])) ++from;
    return from;
  }
  std::size_t skip_space(std::size_t from) const {
    while (from < s_.size() && is_space(s_[from])) ++from;
    return from;
  }

  bool start_tag() {
    const std::size_t to = name_end(at_ + 1);
    const std::string_view name = s_.substr(at_ + 1, to - at_ - 1);
    attributes_.clear();
    bool self_closing = false;
    std::size_t i = to;
    // Attributes are read strictly. Each needs whitespace before it, a name with no uppercase
    // letter, an '=' and a quoted value, and '/' may appear only as "/>".
    for (;;) {
      const std::size_t j = skip_space(i);
      if (j >= s_.size()) return false;
      if (s_[j] == '>') {
        i = j + 1;
        break;
      }
      if (s_[j] == '/') {
        if (j + 1 >= s_.size() || s_[j + 1] != '>') return false;
        self_closing = true;
        i = j + 2;
        break;
      }
      if (j == i) return false;  // attributes stand apart
      std::size_t k = j;
      while (k < s_.size() && !is_space(s_[k]) && s_[k] != '=' && s_[k] != '>' && s_[k] != '/') {
        const char c = s_[k];
        if (c == '"' || c == '\'' || c == '<' || (c >= 'A' && c <= 'Z')) return false;
        ++k;
      }
      const std::string_view attribute = s_.substr(j, k - j);
      k = skip_space(k);
      // An attribute with no value is refused.
      if (k >= s_.size() || s_[k] != '=') return false;
      k = skip_space(k + 1);
      if (k >= s_.size() || (s_[k] != '"' && s_[k] != '\'')) return false;
      const std::size_t close = s_.find(s_[k], k + 1);
      if (close == npos) return false;
      const std::string_view value = s_.substr(k + 1, close - k - 1);
      // Values are kept undecoded, so a reference inside id, name or type would differ from the
      // parsed value; such a tag is refused.
      if (value.find('&') != npos && (attribute == "id" || attribute == "name" || attribute == "type")) return false;
      attributes_.push_back({attribute, value});
      i = close + 1;
    }
    // at_ moves past the tag first, so skip_raw_text starts right after it.
    at_ = i;
    return open_element(name, self_closing);
  }

  bool end_tag() {
    const std::size_t to = name_end(at_ + 2);
    const std::string_view name = s_.substr(at_ + 2, to - at_ - 2);
    const std::size_t close = skip_space(to);
    // An end tag carries no attributes: only spaces may stand between its name and '>'.
    if (name.empty() || close >= s_.size() || s_[close] != '>') return false;
    at_ = close + 1;
    switch (phase_) {
      case Phase::in_head:
        if (name != "head") return false;
        phase_ = Phase::after_head;
        return true;
      case Phase::in_body:
        // Only the innermost open element may close, so any end tag the parser would imply or
        // reorder refuses the document.
        if (name != open_.back()) return false;
        flush();
        // A </body> only changes the phase; run leaves the body in the writer at the end.
        if (name == "body") {
          phase_ = Phase::after_body;
          return true;
        }
        writer_.leave(name);
        open_.pop_back();
        // Mirrors the pushes in open_in_body, so lists_, open_p_ and open_a_ stay in step with
        // open_.
        if (is_item(name) || is_list(name)) lists_.pop_back();
        if (name == "p") --open_p_;
        if (name == "a") --open_a_;
        return true;
      case Phase::after_body:
        if (name != "html") return false;
        phase_ = Phase::after_html;
        return true;
      default:
        return false;
    }
  }

  // Past the raw text of a script, style or title, which may hold no markup.
  bool skip_raw_text(std::string_view name) {
    const std::size_t lt = s_.find('<', at_);
    // The first '<' after the start tag must open its own end tag. "<title>A</title>" passes,
    // while "<style>a<b</style>" and "</titles>" refuse.
    if (lt == npos || s_.compare(lt, 2, "</") != 0 || s_.compare(lt + 2, name.size(), name) != 0) return false;
    const std::size_t close = skip_space(lt + 2 + name.size());
    if (close >= s_.size() || s_[close] != '>') return false;
    at_ = close + 1;
    return true;
  }

  bool open_element(std::string_view name, bool self_closing) {
    switch (phase_) {
      case Phase::before_html:
        // The html element must come first and may not close itself.
        if (name != "html" || self_closing) return false;
        phase_ = Phase::before_head;
        return true;
      case Phase::before_head:
        if (name == "head") {
          // A "<head/>" goes straight to after_head.
          phase_ = self_closing ? Phase::after_head : Phase::in_head;
          return true;
        }
        return name == "body" && open_body(self_closing);
      case Phase::in_head:
        // meta, link and base are accepted in the head and produce nothing. Raw-text elements are
        // skipped, and any other head element refuses the document.
        if (name == "meta" || name == "link" || name == "base") return true;
        if (one_of(name, kRawText)) return self_closing || skip_raw_text(name);
        return false;
      case Phase::after_head:
        return name == "body" && open_body(self_closing);
      case Phase::in_body:
        return open_in_body(name, self_closing);
      default:
        return false;
    }
  }

  bool open_body(bool self_closing) {
    open_.push_back("body");
    // Body sits at the bottom of open_, so </body> passes only when every element inside it is
    // closed. A "<body/>" ends the body at once.
    writer_.enter("body", Attributes{attributes_});
    phase_ = self_closing ? Phase::after_body : Phase::in_body;
    return true;
  }

  bool open_in_body(std::string_view name, bool self_closing) {
    if (one_of(name, kDeclined) || one_of(name, kDeclinedToo)) return false;
    const std::string_view current = open_.back();
    // While any p is open, a start tag that would implicitly close it refuses the document.
    if (open_p_ > 0 && (one_of(name, kClosesP) || one_of(name, kClosesPToo))) return false;
    // A heading directly inside a heading refuses the document.
    if (is_heading(name) && is_heading(current)) return false;
    // An item in an item with no list between: the parser closes the outer one.
    if (is_item(name) && !lists_.empty() && is_item(lists_.back())) return false;
    if (name == "a" && open_a_ > 0) return false;
    // A ruby start tag directly inside an element it would implicitly close refuses the document.
    if ((name == "rb" || name == "rp" || name == "rt" || name == "rtc") && one_of(current, kImpliedEnd)) return false;
    // Pending text goes to the writer before the element does, which keeps document order.
    flush();
    writer_.enter(name, Attributes{attributes_});
    if (one_of(name, kRawText)) {
      // A raw-text element is entered and left with its content skipped.
      if (!self_closing && !skip_raw_text(name)) return false;
      writer_.leave(name);
      return true;
    }
    // Self-closing and void elements are left at once and never pushed.
    if (self_closing || one_of(name, kVoid)) {
      writer_.leave(name);
      return true;
    }
    open_.push_back(name);
    if (is_item(name) || is_list(name)) lists_.push_back(name);
    if (name == "p") ++open_p_;
    if (name == "a") ++open_a_;
    return true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  LineWriter& writer_;
  Phase phase_ = Phase::before_html;
  std::vector<std::string_view> open_;  // from body down
  std::vector<std::string_view> lists_;  // the open lists and items among them
  // Counts of p and a elements open anywhere in open_.
  int open_p_ = 0;
  int open_a_ = 0;
  // The attributes of the current start tag, as views into s_.
  std::vector<Attribute> attributes_;
  // Pending text: a view into s_ until decoded_ is set, then the owned text_.
  std::string_view text_view_;
  std::string text_;
  bool decoded_ = false;
};

}  // namespace

bool append_streamed_lines(std::string_view text, std::string& out, Anchors& anchors,
                           std::vector<HeadingSpan>& headings) {
  // A NUL anywhere refuses the document.
  if (text.find('\0') != npos) return false;
  // The HTML parser reads every CRLF and CR as LF before anything else.
  std::string lf;
  // CRLF and a lone CR both become LF. lf is declared outside the if, so text can keep viewing it
  // while the Stream runs.
  if (text.find('\r') != npos) {
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') lf += text[i];
      else if (i + 1 >= text.size() || text[i + 1] != '\n') lf += '\n';
    }
    text = lf;
  }
  // Sizes taken before writing, so that out and headings can be cut back on refusal.
  const std::size_t out_size = out.size();
  const std::size_t heading_count = headings.size();
  std::optional<Anchors> saved;
  if (!anchors.empty()) saved = anchors;
  LineWriter writer(out, anchors, headings);
  if (Stream(text, writer).run()) {
    // finish is called only when the whole document was accepted.
    writer.finish();
    return true;
  }
  // On refusal, out and headings return to their sizes before the call.
  out.resize(out_size);
  headings.resize(heading_count);
  if (saved) anchors = std::move(*saved);
  return false;
}

}  // namespace sornel::epub
