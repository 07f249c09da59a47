/*
 * Turns the host text of a URL into a Host and back. parse_host sends bracketed input to the IPv6
 * parser and non-special input to the opaque-host check. Everything else goes through
 * percent-decoding and domain_to_ascii, and then through the IPv4 parser when the last label reads
 * as a number. domain_to_ascii only lower-cases plain ASCII in lenient mode; otherwise it uses
 * ICU's UTS #46 objects, built once per process and shared, and Punycode-encodes here the labels
 * ICU refuses as too long. The serializers write IPv4 as dotted decimal and IPv6 as compressed
 * lower-case hex.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "text/ascii.h"
#include "text/percent_escape.h"
#include "url/percent_encoding.h"
#include "url/punycode.h"

namespace sornel::url {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Code points no host may hold, opaque hosts included; '%' and '.' are not among them.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also reject every C0 control, '%' and DEL, so a percent sign left after decoding and
// conversion fails the host.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always yields at least one part, empty parts kept: "" gives [""], "a." gives ["a", ""] and
// "a..b" gives ["a", "", "b"].
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser. Values beyond 2^32 saturate: every caller rejects them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A "0x" or "0X" prefix selects hex and a leading zero before more digits selects octal, so
  // "0x1F" is 31, "010" is 8, and "0" alone stays decimal zero.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A prefix with nothing after it, as in "0x", reads as zero.
  if (input.empty()) return 0;
  // Clamping at 2^40 keeps value * 16 far from overflow on long inputs, and the clamped value
  // still exceeds 2^32, the largest bound parse_ipv4 tests.
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = text::hex_digit_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      // A digit outside the radix fails the whole number, such as '8' in octal or a letter in
      // decimal.
      return std::nullopt;
    }
    value = std::min<std::uint64_t>(value * radix + digit, kSaturated);
  }
  return value;
}

// The ends in a number checker.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // A single trailing dot is ignored, as in "1.2.3.4.", while "" and "." end up with an empty last
  // label that does not count as a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // An all-decimal label counts even when parse_ipv4_number refuses it. "09" is octal with a bad
  // digit, yet "a.09" still ends in a number, so it fails as IPv4 instead of passing as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// The opaque-host parser.
std::optional<Host> parse_opaque_host(std::string_view input) {
  // The forbidden check comes before the empty check. '%' is not forbidden, so escapes already in
  // the text stay as written.
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (input.empty()) return Host::empty();
  return Host::opaque(utf8_percent_encode(input, EncodeSet::C0Control));
}

// Lets unique_ptr release a UIDNA handle through uidna_close.
struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 with the URL Standard's flags for beStrict = false (CheckHyphens and
// VerifyDnsLength off, so those errors are ignored below; CheckBidi and
// CheckJoiners on; nontransitional). ICU's UTS46 object is immutable and
// thread-safe, so one serves every thread.
const UIDNA* uts46() {
  // A function-local static is initialized once, even under concurrent first calls. If ICU fails
  // to open the object, the stored pointer is null and uts46_to_ascii reports failure.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* handle = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? handle : nullptr);
  }();
  return idna.get();
}

// The beStrict object: the same flags plus UIDNA_USE_STD3_RULES, and call_uts46 masks none of its
// errors.
const UIDNA* uts46_strict() {
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* handle = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? handle : nullptr);
  }();
  return idna.get();
}

// The errors dropped in lenient mode: empty or over-long labels, an over-long name, and hyphen
// placement.
constexpr std::uint32_t kLenientErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Uts46Function = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                  UErrorCode*);

// One ICU call, with the buffer grown once if it was too small.
std::optional<std::string> call_uts46(Uts46Function function, const UIDNA* idna, std::string_view domain,
                                      bool be_strict, UErrorCode* status) {
  // Starts at twice the input plus slack. On U_BUFFER_OVERFLOW_ERROR, ICU's returned length is the
  // size it needs, so the retry gets length + 1 bytes; a second overflow ends the loop with
  // nullopt.
  std::string output(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    *status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = function(idna, domain.data(), static_cast<int32_t>(domain.size()), output.data(),
                                    static_cast<int32_t>(output.size()), &info, status);
    if (*status == U_BUFFER_OVERFLOW_ERROR) {
      output.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // The failure code stays in *status, so the caller can tell U_INPUT_TOO_LONG_ERROR from other
    // failures.
    if (U_FAILURE(*status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) errors &= ~kLenientErrors;
    if (errors != 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::nullopt;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = be_strict ? uts46_strict() : uts46();
  // The size cap keeps domain.size() * 2 + 64 and every length handed to ICU within int32_t.
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::optional<std::string> ascii = call_uts46(uidna_nameToASCII_UTF8, idna, domain, be_strict, &status);
  // Success, and any failure other than input too long, is final.
  if (status != U_INPUT_TOO_LONG_ERROR) return ascii;
  // ICU will not Punycode-encode a label of a thousand code points or more,
  // which the standard allows without beStrict: let ICU map and check the
  // labels, and encode them here.
  std::optional<std::string> unicode = call_uts46(uidna_nameToUnicodeUTF8, idna, domain, be_strict, &status);
  if (!unicode) return std::nullopt;
  std::string output;
  bool first = true;
  for (std::string_view label : split_on_dots(*unicode)) {
    if (!first) output += '.';
    first = false;
    // ASCII labels, including ones already in "xn--" form, pass through unchanged; the rest are
    // Punycode-encoded behind the "xn--" prefix.
    if (std::all_of(label.begin(), label.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      output += label;
      continue;
    }
    std::optional<std::string> encoded = punycode_encode(label);
    if (!encoded) return std::nullopt;
    output += "xn--";
    output += *encoded;
  }
  return output;
}

}  // namespace

// Each factory sets kind and only the field that kind uses. The other fields keep their defaults,
// which the defaulted operator== also compares.
Host Host::domain(std::string ascii) {
  Host host;
  host.kind = Kind::Domain;
  host.name = std::move(ascii);
  return host;
}

Host Host::opaque(std::string text) {
  Host host;
  host.kind = Kind::Opaque;
  host.name = std::move(text);
  return host;
}

Host Host::from_ipv4(IPv4Address address) {
  Host host;
  host.kind = Kind::IPv4;
  host.ipv4 = address;
  return host;
}

Host Host::from_ipv6(const IPv6Address& address) {
  Host host;
  host.kind = Kind::IPv6;
  host.ipv6 = address;
  return host;
}

Host Host::empty() { return Host{}; }

std::string Host::serialize() const {
  switch (kind) {
    case Kind::IPv4:
      return serialize_ipv4(ipv4);
    // Only IPv6 gets brackets, matching the '[' that parse_host looks for.
    case Kind::IPv6: {
      std::string text = "[";
      text += serialize_ipv6(ipv6);
      text += ']';
      return text;
    }
    case Kind::Domain:
    case Kind::Opaque:
      return name;
    case Kind::Empty:
      break;
  }
  return {};
}

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  // Without beStrict an ASCII domain is only lower-cased, "xn--" labels and all.
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!be_strict && ascii) {
    result.resize(domain.size());
    std::transform(domain.begin(), domain.end(), result.begin(), text::ascii_lower);
  } else {
    // Any byte of 0x80 or above, or beStrict, sends the whole domain through ICU.
    std::optional<std::string> converted = uts46_to_ascii(domain, be_strict);
    if (!converted) return std::nullopt;
    result = std::move(*converted);
  }
  // The empty result is a failure, and so is a forbidden domain code point.
  if (result.empty()) return std::nullopt;
  // Checked after conversion, on the exact text that becomes the host.
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

std::optional<IPv4Address> parse_ipv4(std::string_view input) {
  // 1-2. Split on dots; one trailing empty part is allowed.
  std::vector<std::string_view> parts = split_on_dots(input);
  // split_on_dots never returns an empty vector, so back() is always valid; an input of "" stays
  // as one empty part and then fails as a number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // 3. At most four parts.
  if (parts.size() > 4) return std::nullopt;
  // 4-5. Each part an IPv4 number.
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // 7. All but the last fit a byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. The last fills the remaining bytes.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  // 9-12.
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<IPv4Address>(ipv4);
}

// Writes pieces left to right into address. compress remembers the piece index where a "::" stood,
// so the pieces after it can be moved to the end once the text runs out.
std::optional<IPv6Address> parse_ipv6(std::string_view input) {
  IPv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  const auto remaining_starts_with = [&](char ch) {
    return pointer + 1 < input.size() && input[pointer + 1] == ch;
  };
  // 5. A leading "::".
  if (c() == ':') {
    // A leading ':' must be followed by another. The "::" then takes piece 0 as its own slot.
    if (!remaining_starts_with(':')) return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6.
  while (c() != -1) {
    // There is no room for a ninth piece.
    if (piece_index == 8) return std::nullopt;
    if (c() == ':') {
      // Reached on the second ':' of "::", since the first one ended the previous piece. A second
      // "::" fails. The "::" uses a piece slot, so "1:2:3:4:5:6:7::8" runs out of pieces.
      if (compress != -1) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits form a piece. A fifth digit is left unread and fails the checks
    // below.
    while (length < 4 && c() != -1 && is_ascii_hex_digit(static_cast<char>(c()))) {
      value = value * 0x10 + text::hex_digit_value(static_cast<char>(c()));
      ++pointer;
      ++length;
    }
    if (c() == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read are read again as the first decimal number. A piece_index above 6
      // leaves no room for the two pieces the address fills.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (c() == -1 || !is_ascii_digit(static_cast<char>(c()))) return std::nullopt;
        while (c() != -1 && is_ascii_digit(static_cast<char>(c()))) {
          const int number = c() - '0';
          // A number that starts with 0 may not go on, so "01" fails while "0" is fine, and no
          // number may pass 255.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers fill one piece, high byte first: "1.2" gives 0x0102.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c() == ':') {
      ++pointer;
      // A ':' may not end the input, so "1:" fails, while "1::" ends through the compression
      // branch in the loop.
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. Move the pieces after the compression to the end.
  if (compress != -1) {
    // Moves the pieces after compress to the end, starting from the right. In "1::2", piece_index
    // 3 and compress 2 give one swap of pieces 2 and 7, leaving 1:0:0:0:0:0:0:2.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::", all eight pieces must be present.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(IPv4Address address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

std::string serialize_ipv6(const IPv6Address& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  // Starting at 1 with a strict > skips single zero pieces and keeps the earlier of equal runs.
  // For 1:0:0:2:0:0:0:3 the longer run at piece 4 wins.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string output;
  bool ignore0 = false;
  for (int piece_index = 0; piece_index < 8; ++piece_index) {
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      // At piece 0 both colons are written here. Elsewhere the previous piece already wrote one,
      // so "::1" and "1::" each get exactly two.
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[piece_index];
    bool started = false;
    // Leading zero digits are dropped, but the last digit is always written: 0x00a0 becomes "a0"
    // and zero becomes "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        output += kHex[digit];
        started = true;
      }
    }
    if (piece_index != 7) output += ':';
  }
  return output;
}

// Checks are tried in order: IPv6, then opaque or empty, then IPv4, then a lower-case ASCII
// domain. Any failing step returns nullopt.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  // 1. An IPv6 address in brackets.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    std::optional<IPv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host::from_ipv6(*address);
  }
  // 2. Non-special schemes take the host almost as written.
  if (is_opaque) return parse_opaque_host(input);
  // 3-4. Percent-decoded, then decoded as UTF-8.
  std::string domain = input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  // Percent-decoding can yield bytes that are not UTF-8. utf8_decode_without_bom rewrites them
  // before ASCII conversion.
  if (!is_valid_utf8(domain)) domain = utf8_decode_without_bom(domain);
  // 5. To ASCII.
  std::optional<std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // 6. An address written as numbers.
  if (ends_in_a_number(*ascii_domain)) {
    std::optional<IPv4Address> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return Host::from_ipv4(*address);
  }
  return Host::domain(std::move(*ascii_domain));
}

}  // namespace sornel::url
