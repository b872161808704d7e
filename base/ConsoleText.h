#pragma once
// Text for the console. The programs' messages are UTF-8; a console whose
// charset is not UTF-8 (the C locale's ASCII, ISO-8859-1, EUC-JP …) gets them
// in ASCII: the typographic characters of English text in their plain forms
// ("—" as "-", "…" as "...", curly quotes as straight ones, "×" as "x", "→" as
// "->") and every other character as "?". Bytes that are not UTF-8 pass
// through as they are: they are no text of the program's but a name or value
// the user or a file gave, already in the console's own charset or in none.
// A user's UTF-8 file name is text like any other and shows with "?" for its
// characters beyond ASCII, which such a console cannot show.

#include <cstdio>
#include <string>
#include <string_view>

namespace base {

// Whether the console's charset, that of the locale the environment names for
// characters (LC_ALL, else LC_CTYPE, else LANG), is UTF-8. A locale the system
// does not have is judged by its name: "xx.UTF-8" is UTF-8, as is a language
// without a codeset; C, POSIX, no locale at all and any other codeset are not.
bool consoleTakesUtf8();

// The ASCII form of the text, as described above.
std::string asciiConsoleText(std::string_view text);

// The ASCII form of the text's longest prefix that ends with a whole
// character; *taken is the prefix's length. What is left is the start of a
// UTF-8 sequence cut short by the end of the text, to go in front of the text
// that follows.
std::string asciiConsoleTextPrefix(std::string_view text, size_t* taken);

// Once per process, before anything is printed: when the console does not
// take UTF-8, standard output and standard error, both as C streams and as
// std::cout, std::cerr and std::clog, write the ASCII form of what is written
// to them. The window's own texts are not affected.
void fitConsoleToCharset();

// A stream writing the ASCII form of what is written to it into `stream` when
// the console does not take UTF-8; `stream` itself otherwise. For streams a
// program opens on the console's descriptors itself. Never closed.
FILE* consoleStream(FILE* stream);

}  // namespace base
