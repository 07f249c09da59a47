#pragma once
// The characters of a Chinese chapter heading ("第十二回"), as the exact
// chapter pattern names them: the numerals and the words that close the number.

namespace sornel::text {

// [一二三四五六七八九十百千万零〇两]
constexpr bool is_chinese_numeral(char32_t c) {
  switch (c) {
    case U'一':
    case U'二':
    case U'三':
    case U'四':
    case U'五':
    case U'六':
    case U'七':
    case U'八':
    case U'九':
    case U'十':
    case U'百':
    case U'千':
    case U'万':
    case U'零':
    case U'〇':
    case U'两':
      return true;
    default:
      return false;
  }
}

// [章节回卷部篇]
constexpr bool is_chapter_word(char32_t c) {
  return c == U'章' || c == U'节' || c == U'回' || c == U'卷' || c == U'部' || c == U'篇';
}

}  // namespace sornel::text
