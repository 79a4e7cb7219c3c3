#include "platform/Application.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A crash on any thread ends the run with the crash's code. Under Wine the crash debugger may
// end the process with status 0, which would pass the test that crashed.
LONG WINAPI failOnCrash(EXCEPTION_POINTERS *exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    // No allocation: the crash may have left the heap unusable.
    static char line[64];
    const int length = std::snprintf(line, sizeof line, "crashed: exception 0x%08lx\n",
                                     static_cast<unsigned long>(code));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// Tests of the event loop on Windows run with the program's application object, on the thread
// whose message loop they drive, as the program's UI thread does.
int main(int argc, char **argv)
{
    SetUnhandledExceptionFilter(&failOnCrash);
    const platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
