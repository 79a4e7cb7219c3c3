#include "MascotFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace mascot_folder {

QString path(const QString &xdgDataHome, const QString &home)
{
    if (QDir::isAbsolutePath(xdgDataHome))
        return QDir::cleanPath(xdgDataHome + QStringLiteral("/tumbo"));
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QStringLiteral("/.local/share/tumbo"));
}

std::optional<QString> enter(const QString &folder, const QString &sample)
{
    if (folder.isEmpty())
        return QStringLiteral("neither XDG_DATA_HOME nor HOME is set");
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("cannot create %1").arg(folder);
    // QDir matches name filters without regard to case, as the catalogue does.
    const QStringList gifs = dir.entryList({QStringLiteral("*.gif")}, QDir::Files);
    if (gifs.isEmpty()) {
        const QString target = dir.filePath(QFileInfo(sample).fileName());
        if (!QFile::copy(sample, target))
            return QStringLiteral("cannot copy the sample into %1").arg(folder);
        // A copy out of the program's resources keeps their read-only mode.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    if (!QDir::setCurrent(folder))
        return QStringLiteral("cannot enter %1").arg(folder);
    return std::nullopt;
}

} // namespace mascot_folder
