#pragma once
// XML documents of an EPUB (XHTML, the package document, the NCX) made
// readable by the HTML layer: their bytes decoded as they declare, and the
// few XML forms an HTML parser reads otherwise written the HTML way.
#include <string>
#include <string_view>

#include "html/document.h"

namespace sornel::epub {

// The encoding a document declares in its first bytes (the XML declaration,
// or a meta charset), lower case, "" when none.
std::string declared_encoding(std::string_view bytes);

// UTF-8 text of a document: a byte-order mark decides, then the declared
// encoding when a decoder of ours reads it (UTF-16, GBK and GB18030), and
// otherwise the program's own rule (valid UTF-8 as it is, else GB18030).
std::string decode_document(std::string bytes);

// `<x/>` becomes `<x></x>` for every element that is not void (an HTML
// parser would leave it open, and `<title/>` would swallow the rest),
// CDATA sections become escaped text, processing instructions go. With
// `strip_prefixes`, a prefixed element name ("opf:item") loses its prefix.
std::string xml_to_html(std::string_view xml, bool strip_prefixes = false);

// decode_document, xml_to_html and the HTML parser, one after the other.
html::Document parse_xml_document(std::string bytes, bool strip_prefixes = false);

}  // namespace sornel::epub
