#include "platform/Translation.h"

#include <windows.h>

namespace platform {

bool userReadsEnglish()
{
    // The language the user reads the system in, which may differ from the formats of the locale.
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH;
}

} // namespace platform
