#pragma once
// Removing the content codings the client announces (gzip, br) from a body as
// it arrives. Done here rather than by the HTTP library so that a body cut
// short inside its compressed stream is an error, not a shorter page, and so
// that decoding stops the moment the output passes the body limit.
#include <functional>
#include <memory>
#include <string_view>

namespace sornel::web {

class ContentDecoder {
 public:
  // Receives decoded bytes; returns false to stop decoding.
  using Sink = std::function<bool(std::string_view)>;

  enum class Status { ok, stopped, damaged };

  virtual ~ContentDecoder() = default;
  virtual Status write(std::string_view encoded) = 0;
  // Damaged when the encoded stream did not end where the body did.
  virtual Status finish() = 0;

  // For the Content-Encoding header's value ("" for none): a chain of
  // decoders, last coding applied first. Codings other than gzip (x-gzip),
  // br and identity pass through as they are.
  static std::unique_ptr<ContentDecoder> for_content_encoding(std::string_view codings, Sink sink);
};

}  // namespace sornel::web
