#pragma once
// Room for a whole book in a string. On a virtual machine the first touch of
// each fresh 4 KiB page can cost tens of microseconds; a 2 MiB page is one
// touch for 512 of them. The system backs the room with huge pages where it
// can (transparent huge pages on request) and with small ones otherwise.
#include <cstddef>
#include <string>

namespace sornel::text {

// Below this a string is left to the allocator as it is.
inline constexpr std::size_t kLargeString = std::size_t{4} << 20;

// text.reserve(capacity), asking for huge pages when the capacity is large.
// Nothing else changes: the size and contents stay as they were.
void reserve_large(std::string& text, std::size_t capacity);

// Maps bytes [from, to) of the string's room in one request, ahead of
// writing them, instead of one fault per page; only for a large capacity.
void prefault_large(std::string& text, std::size_t from, std::size_t to);

}  // namespace sornel::text
