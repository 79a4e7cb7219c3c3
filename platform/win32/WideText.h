#pragma once

#include <string>
#include <string_view>

namespace platform {

// The program's UTF-16 texts as the wide strings the W functions take. wchar_t holds one UTF-16
// code unit on Windows, so each unit is copied as it is.
inline std::wstring toWide(std::u16string_view text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is a UTF-16 code unit");
    return {text.begin(), text.end()};
}

} // namespace platform
