#include "platform/FailureMessage.h"

#include "WideText.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// clang-format off
// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace platform {
namespace {

std::string toUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
    return bytes;
}

// The console of the command line that started the program, opened once: a program of the
// Windows subsystem gets none of its own, and its standard handles are empty unless the command
// line redirected them. Null when it was not started from a console, as from Explorer.
HANDLE parentConsole()
{
    static const HANDLE console = [] {
        // ERROR_ACCESS_DENIED: the process has a console already, which is the one to write to.
        if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE && GetLastError() != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

bool isValid(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

std::vector<std::string> programArguments(int, char **)
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

void writeToUser(UserOutput to, std::u16string_view text)
{
    HANDLE handle = GetStdHandle(to == UserOutput::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!isValid(handle))
        handle = parentConsole();
    if (!isValid(handle))
        return;
    const std::wstring wide = toWide(text);
    DWORD mode = 0;
    DWORD written = 0;
    // A console shows every character through its own wide call, whatever its code page.
    if (GetConsoleMode(handle, &mode) != FALSE) {
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = toUtf8(wide);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool hasErrorOutput()
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE;
}

void showFailure(std::u16string_view title, std::u16string_view text)
{
    std::wstring body = toWide(text);
    for (std::size_t at = body.find(L"tumbo: "); at != std::wstring::npos;
         at = body.find(L"tumbo: "))
        body.erase(at, 7);
    MessageBoxW(nullptr, body.c_str(), toWide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace platform
