// Whether the terminal is sent UTF-8: the character set of the locale the environment names for
// character types, without changing the program's own locale.
//
// Where the locale's name says UTF-8 ("en_US.UTF-8", "C.utf8"), that is the answer, and the
// locale's files are not read: a statically linked program, or one whose locale is not
// installed, would get no answer from the C library (or the plain C locale's ASCII), and the
// start-up saves the dozen or more system calls of loading it. Any other name ("de_DE", an
// alias) is the C library's to answer.
#pragma once

namespace platform::terminal {

// The locale for character types as the environment names it: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty, or nullptr.
const char* environmentLocaleName();

// Whether a locale name's character set (after the '.', before any '@') is UTF-8, in any of its
// spellings ("UTF-8", "utf8").
bool localeNameSaysUtf8(const char* name);

// The choice from the locale's name and, where the name does not say UTF-8, the C library's
// answer for it (its CODESET, nullptr where it could not load the locale).
bool utf8Chosen(const char* libraryCodeset, const char* name);

// utf8Chosen for the environment's locale; the C library is asked only where the name leaves it
// open.
bool localeIsUtf8();

}  // namespace platform::terminal
