// Unicode properties and UTF-8 / UTF-16 conversion.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace twk::unicode {

inline constexpr char32_t replacement = 0xFFFD;

bool isLetter(char32_t c);
bool isDecimalDigit(char32_t c);
bool isPrintable(char32_t c);  // letters, marks, numbers, punctuation, symbols, ASCII space
bool isWhiteSpace(char32_t c);
char32_t simpleFold(char32_t c);  // the simple case folding of c; c itself when it has none

// One character decoded from the front of s. An invalid or incomplete
// sequence decodes as one byte with valid == false.
struct Decoded {
    char32_t c;
    std::size_t length;
    bool valid;
};
Decoded decodeUtf8(std::string_view s);

void appendUtf8(std::string& out, char32_t c);

// Compares two UTF-8 texts under simple case folding. Invalid bytes compare as themselves.
bool equalFold(std::string_view a, std::string_view b);

// Unpaired surrogates and invalid bytes become U+FFFD.
std::string utf16ToUtf8(std::u16string_view s);
std::u16string utf8ToUtf16(std::string_view s);

}  // namespace twk::unicode
