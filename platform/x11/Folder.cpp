/*
 * Finds the mascot folder, lists the file names in it and can put a bundled GIF there. Names leave
 * listFolder() as UTF-16 and go back to bytes through fileSystemPath(); only names that survive
 * that round trip are listed, so each one returned leads back to its file. The case helpers work
 * on one UTF-16 unit at a time and keep no state.
 */
#include "platform/Folder.h"

#include "XdgFolder.h"

#include <QChar>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <cstdlib>
#include <optional>
#include <system_error>

namespace platform {
namespace {

// A Linux file name is bytes, by convention UTF-8. It is decoded strictly: anything that does not
// re-encode to the very same bytes is refused.
std::optional<std::u16string> utf16FromFileName(const std::string &bytes)
{
    // ConvertInitialBom keeps a leading U+FEFF in the text, where dropping it would fail the
    // comparison below. Stateless makes a sequence cut off at the end an error instead of input
    // awaiting more.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString text = decoder.decode(raw);
    if (decoder.hasError() || text.toUtf8() != raw)
        return std::nullopt;
    return text.toStdU16String();
}

char16_t oneUnit(char32_t mapped, char16_t unit)
{
    // A mapping above U+FFFF would need two units, so the unit stays as it was.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

QString qtPath(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

// A folder that cannot be opened gives an empty list, the same as an empty folder. Subfolders are
// listed too, in no particular order.
std::vector<std::u16string> listFolder(const std::filesystem::path &folder)
{
    std::vector<std::u16string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        if (auto name = utf16FromFileName(it->path().filename().native()))
            names.push_back(std::move(*name));
    }
    return names;
}

std::filesystem::path fileSystemPath(std::u16string_view name)
{
    const QString text = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    return std::filesystem::path(text.toStdString());
}

char16_t upperCaseUnit(char16_t unit)
{
    return oneUnit(QChar::toUpper(char32_t{unit}), unit);
}

char16_t lowerCaseUnit(char16_t unit)
{
    return oneUnit(QChar::toLower(char32_t{unit}), unit);
}

std::filesystem::path xdgMascotFolder(const std::filesystem::path &xdgDataHome,
                                      const std::filesystem::path &home)
{
    // A relative XDG_DATA_HOME is ignored like an empty one: "data" with home "/home/u" gives
    // "/home/u/.local/share/tumbo", while "/data" gives "/data/tumbo".
    if (xdgDataHome.is_absolute())
        return (xdgDataHome / "tumbo").lexically_normal();
    if (home.empty())
        return {};
    return (home / ".local/share/tumbo").lexically_normal();
}

std::filesystem::path mascotFolderPath()
{
    // An unset variable reads as empty, as an empty one does.
    const auto variable = [](const char *name) -> std::filesystem::path {
        const char *value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    return xdgMascotFolder(variable("XDG_DATA_HOME"), variable("HOME"));
}

std::string_view mascotFolderForHelp()
{
    return "${XDG_DATA_HOME:-~/.local/share}/tumbo";
}

bool copyBundledSample(const std::filesystem::path &folder)
{
    const QString target = qtPath(folder / "mimbly.gif");
    // QFile::copy() never overwrites, so an existing file of that name is kept and the result is
    // false.
    if (!QFile::copy(QStringLiteral(":/sample/mimbly.gif"), target))
        return false;
    // A copy out of the program's resources keeps their read-only mode.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
    return true;
}

} // namespace platform
