// Whether the terminal is sent UTF-8: the character set of the locale the environment names for
// character types, without changing the program's own locale.
//
// A statically linked program, or one whose locale is not installed, gets no answer from the C
// library (or the plain C locale's ASCII in its place); the locale's name then says it, as
// "en_US.UTF-8" or "C.utf8" do.
#pragma once

namespace platform::terminal {

// The locale for character types as the environment names it: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty, or nullptr.
const char* environmentLocaleName();

// Whether a locale name's character set (after the '.', before any '@') is UTF-8, in any of its
// spellings ("UTF-8", "utf8").
bool localeNameSaysUtf8(const char* name);

// The choice from the C library's answer for `name` (its CODESET, nullptr where it could not
// load the locale) and the name itself.
bool utf8Chosen(const char* libraryCodeset, const char* name);

// utf8Chosen for the environment's locale, as the C library answers for it now.
bool localeIsUtf8();

}  // namespace platform::terminal
