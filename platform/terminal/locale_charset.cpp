/*
 * Answers whether output may be UTF-8 from the cheapest source first: the environment's locale
 * name is parsed here, and the C library is asked only when that name does not settle it.
 */
#include "locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::terminal {
const char* environmentLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

bool localeNameSaysUtf8(const char* name) {
    if (name == nullptr) return false;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    std::string charset;
    // Dashes and underscores are dropped and letters lowered, so "en_US.UTF-8@euro" gives "utf8";
    // the cast keeps tolower defined for bytes above 127.
    for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c) {
        if (*c == '-' || *c == '_') continue;
        charset += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return charset == "utf8";
}

bool utf8Chosen(const char* libraryCodeset, const char* name) {
    if (localeNameSaysUtf8(name)) return true;
    return libraryCodeset != nullptr && std::strcmp(libraryCodeset, "UTF-8") == 0;
}

bool localeIsUtf8() {
    const char* name = environmentLocaleName();
    if (localeNameSaysUtf8(name)) return true;
    // A separate locale object leaves the program's own alone; it is freed only after the
    // comparison, since the codeset string may belong to it.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    const char* codeset =
        locale != static_cast<locale_t>(nullptr) ? nl_langinfo_l(CODESET, locale) : nullptr;
    const bool utf8 = utf8Chosen(codeset, name);
    if (locale != static_cast<locale_t>(nullptr)) freelocale(locale);
    return utf8;
}

}  // namespace platform::terminal
