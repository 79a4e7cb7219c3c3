#include "Translation.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace platform {
namespace {

enum class Language { English, Chinese, Other };

Language languageOf(const QString &locale)
{
    if (locale.startsWith(QStringLiteral("en")))
        return Language::English;
    if (locale.startsWith(QStringLiteral("zh")))
        return Language::Chinese;
    return Language::Other;
}

QString variable(const EnvironmentLookup &getenv, const char *name)
{
    const char *value = getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

} // namespace

bool userReadsEnglish(const EnvironmentLookup &getenv)
{
    const QStringList preferred =
        variable(getenv, "LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : preferred) {
        const Language language = languageOf(entry);
        if (language != Language::Other)
            return language == Language::English;
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = variable(getenv, name);
        if (!locale.isEmpty())
            return languageOf(locale) == Language::English;
    }
    return false;
}

bool useEnglishTexts()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/tumbo_en.qm")))
        return false;
    // The application object keeps the translator for the rest of the run.
    translator->setParent(QCoreApplication::instance());
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace platform
