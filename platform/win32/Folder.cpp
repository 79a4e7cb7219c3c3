#include "platform/Folder.h"

#include "BundledSample.h"

#include <array>
#include <string>
#include <utility>
#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {
namespace {

class FindHandle {
public:
    explicit FindHandle(HANDLE handle)
        : m_handle(handle)
    {}
    ~FindHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::FindClose(m_handle);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

using CaseTable = std::array<char16_t, 0x10000>;

// Every code unit mapped by the system's case table, in the invariant locale, so that the order
// of names does not change with the user's language, as a file system's own table does not. The
// surrogates, which have no case on their own, are kept out of the request and map to themselves.
CaseTable caseTable(DWORD mapping)
{
    CaseTable table{};
    for (std::size_t unit = 0; unit < table.size(); ++unit)
        table[unit] = static_cast<char16_t>(unit);
    // Maps the units from `begin` to `end` in one request, which keeps the string's length, so
    // each unit maps to one; false when the system refuses the request.
    const auto mapUnits = [&](std::size_t begin, std::size_t end) {
        const auto count = static_cast<int>(end - begin);
        std::wstring source(end - begin, L'\0');
        std::wstring mapped(end - begin, L'\0');
        for (std::size_t unit = begin; unit < end; ++unit)
            source[unit - begin] = static_cast<wchar_t>(unit);
        if (::LCMapStringEx(LOCALE_NAME_INVARIANT, mapping, source.data(), count, mapped.data(),
                            count, nullptr, nullptr, 0) != count)
            return false;
        for (std::size_t unit = begin; unit < end; ++unit)
            table[unit] = static_cast<char16_t>(mapped[unit - begin]);
        return true;
    };
    constexpr std::size_t kFirstSurrogate = 0xD800;
    constexpr std::size_t kPastSurrogates = 0xE000;
    for (const auto &[begin, end] :
         {std::pair{std::size_t{0}, kFirstSurrogate}, std::pair{kPastSurrogates, table.size()}}) {
        // Should the system refuse a whole range, each of its units is asked alone, and one it
        // refuses keeps itself.
        if (!mapUnits(begin, end)) {
            for (std::size_t unit = begin; unit < end; ++unit)
                mapUnits(unit, unit + 1);
        }
    }
    return table;
}

} // namespace

std::vector<std::u16string> listFolder(const std::filesystem::path &folder)
{
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW entry{};
    const FindHandle find(::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE)
        return names;
    // Every Windows name is UTF-16 already, so each is kept as the system gives it, an unpaired
    // surrogate and all; only the folder's entries for itself and its parent are left out.
    do {
        const std::u16string_view name(reinterpret_cast<const char16_t *>(entry.cFileName));
        if (name != u"." && name != u"..")
            names.emplace_back(name);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

std::filesystem::path fileSystemPath(std::u16string_view name)
{
    return std::filesystem::path(std::wstring(name.begin(), name.end()));
}

char16_t upperCaseUnit(char16_t unit)
{
    static const CaseTable table = caseTable(LCMAP_UPPERCASE);
    return table[unit];
}

char16_t lowerCaseUnit(char16_t unit)
{
    static const CaseTable table = caseTable(LCMAP_LOWERCASE);
    return table[unit];
}

std::filesystem::path mascotFolderPath()
{
    PWSTR localAppData = nullptr;
    // The per-user data folder that is not carried to other machines with a roaming profile: the
    // pictures and the record belong to this machine's desktop.
    const HRESULT found =
        ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &localAppData);
    std::filesystem::path folder;
    if (SUCCEEDED(found))
        folder = std::filesystem::path(localAppData) / L"Tumbo";
    ::CoTaskMemFree(localAppData);
    return folder;
}

std::string_view mascotFolderForHelp()
{
    return "%LOCALAPPDATA%\\Tumbo";
}

bool copyBundledSample(const std::filesystem::path &folder)
{
    const std::filesystem::path target = folder / L"mimbly.gif";
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool complete =
        ::WriteFile(file, kBundledSample.data(), static_cast<DWORD>(kBundledSample.size()),
                    &written, nullptr) &&
        written == kBundledSample.size();
    const bool closed = ::CloseHandle(file) != 0;
    // A part of the sample would be a broken picture among the user's.
    if (!complete || !closed) {
        ::DeleteFileW(target.c_str());
        return false;
    }
    return true;
}

} // namespace platform
