/*
 * Parses and serializes application/x-www-form-urlencoded text. Parsing splits the input on '&',
 * splits each piece at its first '=', and decodes the name and the value alike through
 * decode_component. Serializing joins the pairs with '&' and '=', encoding with the
 * form-urlencoded set and spaces written as '+'.
 */
#include "url/urlencoded.h"

#include <algorithm>

#include "url/percent_encoding.h"

namespace sornel::url {

namespace {

std::string decode_component(std::string_view bytes) {
  std::string text(bytes);
  // '+' becomes a space before percent-decoding, so "%2B" still yields a literal '+'.
  std::replace(text.begin(), text.end(), '+', ' ');
  return utf8_decode_without_bom(percent_decode(text));
}

}  // namespace

NameValueList parse_urlencoded(std::string_view input) {
  NameValueList output;
  std::size_t start = 0;
  // The loop runs while start <= size so that the piece after the last '&' is read; "a&&b" yields
  // two pairs because empty pieces are skipped.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    if (bytes.empty()) continue;
    const std::size_t equals = bytes.find('=');
    const std::string_view name = bytes.substr(0, equals);
    // A piece without '=' gets an empty value, so "a" gives the pair ("a", "").
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : bytes.substr(equals + 1);
    output.emplace_back(decode_component(name), decode_component(value));
  }
  return output;
}

std::string serialize_urlencoded(const NameValueList& tuples) {
  std::string output;
  for (const auto& [name, value] : tuples) {
    if (!output.empty()) output += '&';
    // Scalar values only: invalid UTF-8 is replaced as a string would be.
    utf8_percent_encode(is_valid_utf8(name) ? name : utf8_decode_without_bom(name), EncodeSet::FormUrlencoded,
                        output, true);
    output += '=';
    utf8_percent_encode(is_valid_utf8(value) ? value : utf8_decode_without_bom(value),
                        EncodeSet::FormUrlencoded, output, true);
  }
  return output;
}

}  // namespace sornel::url
