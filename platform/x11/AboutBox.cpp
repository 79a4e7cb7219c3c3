#include "platform/AboutBox.h"

#include "QtIcon.h"
#include "QtPetWindow.h"
#include "platform/Desktop.h"
#include "platform/PetWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace platform {
namespace {

// Laid out like a dialog template of 187 x 101 units: a unit is 1.5 pixels at the 6 x 12 pixel
// base units of a 9-point dialog font.
QRect fromUnits(int x, int y, int width, int height)
{
    const auto px = [](int units) {
        return (units * 3 + 1) / 2;
    };
    return {px(x), px(y), px(width), px(height)};
}

QLabel *addLabel(QDialog &dialog, const std::u16string &text, const QRect &where)
{
    auto *label = new QLabel(QString::fromStdU16String(text), &dialog);
    label->setGeometry(where);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The box's client area centred over a visible owner, or in the work area of the owner's screen
// when it is hidden, and kept inside that work area. The client area is what is known before
// the window manager adds its frame.
QPoint placement(const QWidget &owner, const QSize &size)
{
    const QRect ownerRect = owner.geometry();
    QScreen *screen = QGuiApplication::screenAt(ownerRect.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const QPoint centre = owner.isVisible() ? ownerRect.center() : work.center();
    QRect box(QPoint(0, 0), size);
    box.moveCenter(centre);
    box.moveLeft(std::max(work.left(), std::min(box.left(), work.right() + 1 - box.width())));
    box.moveTop(std::max(work.top(), std::min(box.top(), work.bottom() + 1 - box.height())));
    return box.topLeft();
}

} // namespace

int runAboutBox(const AboutBoxContent &content, PetWindow &owner)
{
    QDialog dialog(toolkitWidget(owner), Qt::Dialog | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("AboutBox"));
    dialog.setWindowTitle(QString::fromStdU16String(content.caption));
    dialog.setWindowIcon(toQIcon(applicationIcon()));
    dialog.setWindowModality(Qt::WindowModal);
    QFont font = dialog.font();
    font.setPixelSize(12);
    dialog.setFont(font);

    auto *icon = new QLabel(&dialog);
    icon->setGeometry(fromUnits(14, 14, 21, 21));
    icon->setPixmap(toQIcon(applicationIcon()).pixmap(32, 32));

    addLabel(dialog, content.nameLine, fromUnits(47, 9, 114, 10));
    addLabel(dialog, content.creditLine, fromUnits(47, 21, 114, 10));
    // The usage text runs past its template box toward the dialog's edge, so each line of a CJK
    // font of the dialog's size fits on one row; the button sits below the short last lines.
    addLabel(dialog, content.usageText, fromUnits(34, 34, 148, 66));

    auto *ok = new QPushButton(QString::fromStdU16String(content.buttonLabel), &dialog);
    ok->setGeometry(fromUnits(145, 80, 35, 14));
    ok->setDefault(true);
    ok->setFocus();
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    const QSize size = fromUnits(0, 0, 187, 101).size();
    dialog.setFixedSize(size);
    dialog.setGeometry(QRect(placement(*toolkitWidget(owner), size), size));
    return dialog.exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

} // namespace platform
