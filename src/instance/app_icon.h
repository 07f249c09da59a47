#pragma once
// The program's icon as a 512 x 512 RGBA PNG, rendered from packaging/icon.svg
// at build time and compiled into the executable.
#include <cstdint>
#include <span>

namespace sornel::instance {

std::span<const std::uint8_t> app_icon_png();

}  // namespace sornel::instance
