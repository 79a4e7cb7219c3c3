#include "Guarded.h"
#include "platform/FailureMessage.h"

#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <windows.h>

namespace platform {
namespace win32 {
namespace {

std::mutex &logLock()
{
    static std::mutex lock;
    return lock;
}

DebugLog &testLog()
{
    static DebugLog log;
    return log;
}

// The exception's own words, which the standard library gives in the ANSI code page's bytes;
// they are ASCII for every exception the program and its libraries throw.
std::wstring widened(std::string_view text)
{
    std::wstring wide;
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

} // namespace

void debugLine(std::wstring_view line)
{
    // The worker's lines and the UI thread's may come at once.
    const std::lock_guard lock(logLock());
    if (testLog()) {
        testLog()(line);
        return;
    }
    std::wstring text(line);
    text.push_back(L'\n');
    OutputDebugStringW(text.c_str());
}

void useDebugLog(DebugLog log)
{
    const std::lock_guard lock(logLock());
    testLog() = std::move(log);
}

void logException(std::wstring_view where, const std::exception_ptr &error)
{
    // Built without allocating more than the line itself: the exception may be a bad_alloc.
    try {
        std::wstring line = L"tumbo: an exception reached ";
        line.append(where).append(L": ");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &known) {
            line.append(widened(known.what()));
        } catch (...) {
            line.append(L"of an unknown type");
        }
        debugLine(line);
    } catch (...) {
        OutputDebugStringW(L"tumbo: an exception reached an entry point from the system\n");
    }
}

} // namespace win32

void logUnexpected(std::string_view where, const std::exception_ptr &error)
{
    try {
        win32::logException(win32::widened(where), error);
    } catch (...) {
        OutputDebugStringW(L"tumbo: an exception reached the animation worker\n");
    }
}

} // namespace platform
