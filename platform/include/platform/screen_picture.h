// A memory screen as text, for looking at and comparing pictures: the size and cursor, then the
// characters row by row, then the attributes row by row.
#pragma once

#include <string>

#include "platform/memory_screen.h"

namespace platform {

// Characters: a space as '.', codes below 32 in caret notation ('@' for 0, 'A' for 1, ...),
// printable ASCII as itself, anything above as '?'. Attributes: two hex digits per cell.
std::string screenPicture(const MemoryScreen& screen);

}  // namespace platform
