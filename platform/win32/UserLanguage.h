#pragma once

#include "platform/Translation.h"

#include <windows.h>

namespace platform {

// The locale a language of Windows stands for, as the locale variables would name it: Chinese
// for every Chinese language, English for the others.
const char *localeOfLanguage(LANGID language);

// The user's interface language as the locale variables the language rule reads, for
// userReadsEnglish(userLanguageLookup()).
EnvironmentLookup userLanguageLookup();

} // namespace platform
