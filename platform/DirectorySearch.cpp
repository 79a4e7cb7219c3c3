#include "DirectorySearch.h"

#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <system_error>

namespace platform {
namespace {

bool matchesGifWildcard(std::u16string_view name)
{
    constexpr std::u16string_view extension = u".gif";
    if (name.size() < extension.size())
        return false;
    const auto tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char16_t a, char16_t b) {
        return QChar::toLower(char32_t{a}) == char32_t{b};
    });
}

// Decodes strictly: anything that does not re-encode to the very same bytes is refused.
std::optional<std::u16string> utf16FromFileName(const std::string &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString text = decoder.decode(raw);
    if (decoder.hasError() || text.toUtf8() != raw)
        return std::nullopt;
    return text.toStdU16String();
}

char16_t upperUnit(char16_t unit)
{
    // Simple one-unit mapping, as a file system's case table has; surrogates map to themselves.
    const char32_t upper = QChar::toUpper(char32_t{unit});
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

} // namespace

bool listsBefore(std::u16string_view a, std::u16string_view b)
{
    const auto byUpper = [](char16_t x, char16_t y) {
        return upperUnit(x) < upperUnit(y);
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byUpper))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byUpper))
        return false;
    return a < b;
}

std::vector<std::u16string> findGifEntries(const std::filesystem::path &directory)
{
    std::vector<std::u16string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error)
        return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const auto name = utf16FromFileName(it->path().filename().native());
        if (name && matchesGifWildcard(*name))
            names.push_back(*name);
    }
    std::sort(names.begin(), names.end(), listsBefore);
    return names;
}

std::filesystem::path fileSystemPath(std::u16string_view name)
{
    const QString text = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    return std::filesystem::path(text.toStdString());
}

} // namespace platform
