#include "RenameWatch.h"

#include <fcntl.h>
#include <utility>

// Declared here rather than through <cstdio>, whose declaration of rename() would have to be
// matched by the one below, parameter names and all.
extern "C" int renameat(int, const char *, int, const char *) noexcept;

namespace {

std::function<void(const char *target)> s_watch;

} // namespace

RenameWatch::RenameWatch(std::function<void(const char *target)> watch)
{
    s_watch = std::move(watch);
}

RenameWatch::~RenameWatch()
{
    s_watch = nullptr;
}

// The C library's rename() for the whole test program: the program's own code calls this one,
// which does the rename and then tells the watch.
extern "C" int rename(const char *from, const char *to) noexcept
{
    const int result = renameat(AT_FDCWD, from, AT_FDCWD, to);
    if (result == 0 && s_watch)
        s_watch(to);
    return result;
}
