// The console's code page: chosen by a call or by CONIO_CODEPAGE, told to the device, which
// shows the cells and turns typed characters in it, and kept here for reading UTF-8 text.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "conio.h"
#include "text_encoding.h"

int setcodepage(int codepage) {
    console::settleText();
    const platform::CodePage* page = platform::codePageNumbered(codepage);
    if (page == nullptr || VioSetCp(0, static_cast<uint16_t>(codepage), 0) != SERVICE_OK) {
        return -1;
    }
    console::codePage = page;
    return 0;
}

namespace console {

void applyCodePageSetting() {
    const char* setting = std::getenv("CONIO_CODEPAGE");
    if (setting == nullptr || *setting == '\0') return;
    char* end = nullptr;
    const long number = std::strtol(setting, &end, 10);
    if (*end == '\0' && number > 0 && number < 65536 &&
        setcodepage(static_cast<int>(number)) == 0) {
        return;
    }
    std::fprintf(stderr,
                 "%s: CONIO_CODEPAGE=%s is not a code page of the console (437, 850, 852, 866); "
                 "keeping %d\n",
                 program_invocation_short_name, setting, codePage->number());
}

}  // namespace console
