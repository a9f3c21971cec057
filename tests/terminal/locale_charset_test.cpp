// The output character set: the locale's name where it says UTF-8, and the C library's answer
// where it does not.
#include "terminal/locale_charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using platform::terminal::environmentLocaleName;
using platform::terminal::localeNameSaysUtf8;
using platform::terminal::utf8Chosen;

TEST(LocaleCharset, NameSaysUtf8) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"C.UTF-8", true},
        {"C.utf8", true},
        {"en_US.UTF-8", true},
        {"de_DE.utf-8@euro", true},
        {"sr_RS.UTF-8@latin", true},
        {"en_US.ISO-8859-1", false},
        {"C", false},
        {"POSIX", false},
        {"UTF-8", false},
        {"en_US.UTF-16", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localeNameSaysUtf8(c.name), c.utf8) << (c.name ? c.name : "null");
    }
}

TEST(LocaleCharset, TheNameAnswersFirstAndTheLibraryWhereTheNameLeavesItOpen) {
    struct Case {
        const char* codeset;  // nullptr: the C library could not load the locale
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"UTF-8", "en_US.UTF-8", true},
        {"ANSI_X3.4-1968", "C", false},
        {nullptr, "en_US.UTF-8", true},       // not installed
        {"ANSI_X3.4-1968", "C.UTF-8", true},  // a static program's C locale in its place
        {nullptr, "en_US.ISO-8859-1", false},
        {"ISO-8859-1", "en_US.UTF-8", true},  // the name says it: the library is not asked
        {"UTF-8", "de_DE", true},             // an alias the library resolves
        {"ISO-8859-1", "de_DE", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8Chosen(c.codeset, c.name), c.utf8)
            << (c.codeset ? c.codeset : "null") << " for " << (c.name ? c.name : "null");
    }
}

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the locale.
TEST(LocaleCharset, EnvironmentNamesTheLocaleInOrder) {
    const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* v : variables) unsetenv(v);
    EXPECT_EQ(environmentLocaleName(), nullptr);
    setenv("LANG", "en_GB.UTF-8", 1);
    EXPECT_STREQ(environmentLocaleName(), "en_GB.UTF-8");
    setenv("LC_CTYPE", "C", 1);
    EXPECT_STREQ(environmentLocaleName(), "C");
    setenv("LC_ALL", "", 1);
    EXPECT_STREQ(environmentLocaleName(), "C") << "an empty LC_ALL counts as unset";
    setenv("LC_ALL", "fr_FR.utf8", 1);
    EXPECT_STREQ(environmentLocaleName(), "fr_FR.utf8");
    for (const char* v : variables) unsetenv(v);
}

}  // namespace
