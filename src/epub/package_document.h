#pragma once
// The OCF container document and the OPF package document: where the
// package is, and the spine in reading order with the navigation documents.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sornel::epub {

inline constexpr std::string_view kContainerDocument = "META-INF/container.xml";
inline constexpr std::string_view kEncryptionDocument = "META-INF/encryption.xml";

// An IRI inside the container, resolved against the document that holds it:
// the entry's name and the fragment.
struct Reference {
  std::string path;
  std::string fragment;
};

// `href` (percent-encoded, relative) against the entry `base`: nothing when it
// leaves the container (a scheme, or more ".." than folders).
std::optional<Reference> resolve_reference(std::string_view base, std::string_view href);

// The full path of the first rootfile of the package media type (or the first
// rootfile at all); fails when there is none.
Result<std::string> parse_container_document(std::string bytes);

struct SpineItem {
  std::string path;
  bool linear = true;
  bool is_nav = false;
};

struct PackageDocument {
  std::vector<SpineItem> spine;  // manifest items that exist in the manifest, in spine order
  std::string nav_path;           // the EPUB 3 navigation document, "" when none
  std::string ncx_path;           // the EPUB 2 NCX, "" when none
};

// Reads the manifest and spine of the package document at `path`.
PackageDocument parse_package_document(std::string bytes, std::string_view path);

// The entries META-INF/encryption.xml names as encrypted, font obfuscation
// excepted (it hides fonts, not text).
std::vector<std::string> parse_encryption_document(std::string bytes);

}  // namespace sornel::epub
