#pragma once

#include "platform/Translation.h"

#include <cstdint>

namespace platform {

// The locale a Windows language identifier (LANGID) stands for, as the locale variables would
// name it: Chinese for every Chinese language, English for the others.
const char *localeOfLanguage(std::uint16_t languageId);

// The user's interface language as the locale variables the language rule reads, for
// userReadsEnglish(userLanguageLookup()).
EnvironmentLookup userLanguageLookup();

} // namespace platform
