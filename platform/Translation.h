#pragma once

#include <functional>

namespace platform {

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char *(const char *name)>;

// Whether the user reads English: the first language of LANGUAGE's list that the program knows
// (English or Chinese) decides; without one, the message locale (LC_ALL, then LC_MESSAGES,
// then LANG) does. Everything else, the C and POSIX locales included, keeps the Chinese texts.
bool userReadsEnglish(const EnvironmentLookup &getenv);

// Whether the user reads English, as the system's settings for the user say: on Linux the rule
// above over the process's environment, on Windows the user's interface language. Otherwise the
// program speaks Chinese.
bool userReadsEnglish();

} // namespace platform
