/*
 * Decides whether the user reads English from the process's environment variables.
 */
#include "platform/Translation.h"

#include <cstdlib>

namespace platform {

bool userReadsEnglish()
{
    return userReadsEnglish([](const char *name) { return std::getenv(name); });
}

} // namespace platform
