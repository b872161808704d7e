#pragma once
// The classic Mac OS Roman text encoding, read into Unicode: old FlowJo
// workspaces hold their text in it, and PDF fonts that name it are read with
// it. Every byte has a character, so reading never fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace MacRomanEncoding {

// The scalar of one byte: ASCII (controls included) below 0x80; 0xF0 is the
// Apple logo, U+F8FF in the private use area.
char32_t scalar(uint8_t byte);

// The bytes as UTF-8, one scalar each.
std::string toUtf8(std::string_view bytes);

}  // namespace MacRomanEncoding
