// Starts a program as a user at a cmd.exe prompt starts a program of the Windows subsystem on
// Windows: with no standard handles of its own, whatever this console program has. Waits for it
// and returns its exit status.
//     launch_without_handles.exe PROGRAM [ARGUMENT...]
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 100;
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Given, and empty: the child's GetStdHandle() answers null for all three.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 101;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
