#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace platform::win32 {

// Where the backend's lines for a developer go: the debug output (OutputDebugStringW), which a
// debugger or DebugView shows, unless a test listens instead (useDebugLog).
void debugLine(std::wstring_view line);
using DebugLog = std::function<void(std::wstring_view line)>;
// For tests: every later line goes to `log`; an empty one gives the debug output back.
void useDebugLog(DebugLog log);

// One line for an exception caught at `where`, the entry point it reached.
void logException(std::wstring_view where, const std::exception_ptr &error);

// Runs `handler` for an entry point the system calls: a window or dialog procedure, or a thread.
// The system's code between it and its caller cannot pass an exception on (a window procedure
// may be called from a kernel callback, where one is lost or ends the process), so none gets
// past here: it is logged and `fallback` answers instead.
template<typename Handler, typename Fallback>
auto guarded(std::wstring_view where, Handler &&handler, Fallback &&fallback) -> decltype(handler())
{
    try {
        return handler();
    } catch (...) {
        logException(where, std::current_exception());
    }
    return fallback();
}

} // namespace platform::win32
