#include "platform/FailureMessage.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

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
