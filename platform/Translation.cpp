/*
 * Picks English or Chinese texts from variables read through the caller's lookup. LANGUAGE's
 * entries are tried in turn, and the locale variables count only when that list names neither
 * language.
 */
#include "Translation.h"

#include <cstddef>
#include <string_view>

namespace platform {
namespace {

enum class Language { English, Chinese, Other };

Language languageOf(std::string_view locale)
{
    if (locale.starts_with("en"))
        return Language::English;
    if (locale.starts_with("zh"))
        return Language::Chinese;
    return Language::Other;
}

std::string_view variable(const EnvironmentLookup &getenv, const char *name)
{
    const char *value = getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

} // namespace

bool userReadsEnglish(const EnvironmentLookup &getenv)
{
    // LANGUAGE is a colon-separated list of preferences; empty entries are skipped.
    std::string_view preferred = variable(getenv, "LANGUAGE");
    while (!preferred.empty()) {
        const std::size_t colon = preferred.find(':');
        const std::string_view entry = preferred.substr(0, colon);
        // The last entry leaves an empty view, which ends the loop. With "de:en_US:zh", "de" is
        // passed over and "en_US" returns true before "zh" is read.
        preferred =
            colon == std::string_view::npos ? std::string_view() : preferred.substr(colon + 1);
        const Language language = languageOf(entry);
        if (language != Language::Other)
            return language == Language::English;
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string_view locale = variable(getenv, name);
        // An empty variable counts as unset, but a filled one settles it: LC_ALL=C gives false
        // even when LANG is en_US.
        if (!locale.empty())
            return languageOf(locale) == Language::English;
    }
    return false;
}

} // namespace platform
