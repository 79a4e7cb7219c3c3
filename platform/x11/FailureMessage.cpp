#include "platform/FailureMessage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform {
namespace {

// How long a notification service may take to answer; a desktop without one gets the dialog.
constexpr int kNotifyTimeoutMs = 3000;

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool notify(const QString &title, const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // An expiry of 0: the notification stays until the user closes it, as a failure should.
    call << QStringLiteral("tumbo") << 0u << QStringLiteral("tumbo") << title << text
         << QStringList() << QVariantMap() << 0;
    return bus.call(call, QDBus::Block, kNotifyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool hasErrorOutput()
{
    return true;
}

void showFailure(std::u16string_view title, std::u16string_view text)
{
    // The text is the lines written to stderr; the notification shows them without the
    // program's name in front of each.
    QString body = toQString(text).trimmed();
    body.replace(QStringLiteral("tumbo: "), QString());
    if (!notify(toQString(title), body))
        QMessageBox::critical(nullptr, toQString(title), body);
}

void logUnexpected(std::string_view where, const std::exception_ptr &error)
{
    // A fault of the program rather than the user's: in the words of the exception, untranslated.
    std::string what = "of an unknown type";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        what = known.what();
    } catch (...) {
    }
    std::fprintf(stderr, "tumbo: an exception reached %.*s: %s\n", static_cast<int>(where.size()),
                 where.data(), what.c_str());
}

std::vector<std::string> programArguments(int argc, char **argv)
{
    return {argv + std::min(argc, 1), argv + argc};
}

void writeToUser(UserOutput to, std::u16string_view text)
{
    std::fputs(toQString(text).toUtf8().constData(), to == UserOutput::Standard ? stdout : stderr);
}

} // namespace platform
