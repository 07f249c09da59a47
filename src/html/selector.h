#pragma once
// A CSS selector prepared once and matched against any number of documents.
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace sornel::html {

// One selector (not a selector list): lists are matched grouped by selector by
// the engine, which would break document order.
class Selector {
 public:
  // Fails with "invalid selector: <text>" for text that is not one valid selector.
  static Result<Selector> parse(std::string_view text);

  Selector(Selector&&) noexcept;
  Selector& operator=(Selector&&) noexcept;
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;
  ~Selector();

  const std::string& text() const;

  struct Compiled;
  // Matching only reads it, so one Selector may serve several threads at once.
  const Compiled& compiled() const { return *compiled_; }

 private:
  explicit Selector(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace sornel::html
