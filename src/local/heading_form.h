#pragma once
// The form a book gives its chapter headings: how far the line is indented,
// whether something separates the number ("第十二回", "Chapter 12") from the
// name after it, and how long a heading runs. A book that writes its
// headings one way shows it over dozens of them; a line in the prose that
// only starts like a heading ("第四回中既将……") breaks that form.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace sornel::local {

// A form is learnt from this many numbered headings at least.
inline constexpr std::size_t kMinFormHeadings = 8;
// A feature is the book's own when this share of its headings have it.
inline constexpr double kClearFormShare = 0.8;

// For each candidate heading line (as it stands in the file, indentation and
// all), whether it breaks the book's clear heading form in at least two of
// indentation, separator and length; always false when the book has no clear
// form or too few headings. Candidates that are no numbered heading neither
// teach nor break the form.
// `line(k)` is candidate k of `count`; a book may have hundreds of
// thousands, so they are asked for rather than listed.
std::vector<bool> breaks_heading_form(std::size_t count, const std::function<std::string_view(std::size_t)>& line);

}  // namespace sornel::local
