/*
 * Puts a tray icon on the session bus: it answers a host's property reads by hand as a virtual
 * object and turns the host's clicks into calls of m_notify. Construction only prepares the name
 * and the types; registerWithWatcher() puts the object and the name on the bus and announces them,
 * and the destructor takes them off again. From then on handleMessage() receives the calls and
 * takes property values from property(), whose types have to agree with the text introspect()
 * returns.
 */
#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QVariantMap>
#include <QtEndian>

namespace platform::x11 {

// One picture of the icon as the item's protocol carries it: 32-bit ARGB pixels, each in network
// byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Rows follow one another without padding, so this holds width * height * 4 bytes.
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// The tip: a theme icon name, pictures, a title and a text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

} // namespace platform::x11

// Lets a QVariant carry these types, as property() needs. The macro has to stand outside the
// namespace, which is why the namespace is closed and opened again around it.
Q_DECLARE_METATYPE(platform::x11::SniPixmap)
Q_DECLARE_METATYPE(platform::x11::SniToolTip)

namespace platform::x11 {

// The order and types of the fields written here make the signature (iiay) that introspect()
// declares; a change has to be made there and in the reading operator too.
QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

// Nothing here reads a picture back, but registering the type with the bus library takes both
// operators.
const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Written as (sa(iiay)ss), the pictures going through the operator for SniPixmap.
QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPath = QStringLiteral("/StatusNotifierItem");
// How long the watcher may take to answer a registration; a host that hangs leaves no icon.
constexpr int kRegisterTimeoutMs = 2000;

// Renders the icon at several sizes for the host to choose from. A null icon renders to null
// images, which are skipped, so the list comes out empty.
SniPixmaps pixmapsOf(const QIcon &icon)
{
    SniPixmaps pixmaps;
    for (const int side : {16, 22, 24, 32, 48}) {
        const QImage image =
            icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        // The toolkit may give a smaller picture than was asked for, so the picture's own size is
        // sent, not `side`.
        SniPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        // `out` runs on across the rows while each pixel is stored highest byte first, whatever
        // the machine's own order: 0xFF102030 becomes the bytes FF 10 20 30.
        auto *out = reinterpret_cast<uchar *>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(row[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

} // namespace

// The process id keeps the names of two running programs apart: process 4321 gets
// org.kde.StatusNotifierItem-4321-1.
StatusNotifierItem::StatusNotifierItem(const QIcon &icon, const QString &tip, Notify notify)
    : m_icon(icon)
    , m_tip(tip)
    , m_notify(std::move(notify))
    , m_service(
          QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    // The bus library can only send types it has been told of, so this comes before any read of
    // IconPixmap or ToolTip. Registering them again for another item does no harm.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_onBus)
        return;
    // The watcher forgets an item whose name leaves the bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterService(m_service);
}

bool StatusNotifierItem::watcherPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The tests run in this order because a bus that is not connected has no interface to ask. A
    // failed query yields false, the same as no watcher.
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(kWatcher).value();
}

// May be called again, for instance after a failure: m_onBus makes the later calls skip to the
// announcement.
bool StatusNotifierItem::registerWithWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_onBus) {
        // The object goes up before the name, so whoever sees the name finds something answering
        // at kPath. If the name is refused, the object is taken down again and a later call starts
        // afresh.
        if (!bus.registerVirtualObject(kPath, this))
            return false;
        if (!bus.registerService(m_service)) {
            bus.unregisterObject(kPath);
            return false;
        }
        m_onBus = true;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // An error or a timeout gives false but leaves the item on the bus, for another try or for the
    // destructor to remove.
    return bus.call(call, QDBus::Block, kRegisterTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Serves both Get and GetAll. Each value must have the type introspect() declares for it, and a
// name not known here gives an invalid QVariant, which Get answers with an error.
QVariant StatusNotifierItem::property(const QString &name) const
{
    if (name == QLatin1String("Category"))
        return QStringLiteral("ApplicationStatus");
    if (name == QLatin1String("Id"))
        return QCoreApplication::applicationName();
    if (name == QLatin1String("Title"))
        return m_tip;
    if (name == QLatin1String("Status"))
        return QStringLiteral("Active");
    if (name == QLatin1String("WindowId"))
        return 0;
    if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName") ||
        name == QLatin1String("AttentionIconName"))
        return QString();
    if (name == QLatin1String("IconPixmap"))
        return QVariant::fromValue(pixmapsOf(m_icon));
    // An empty list of the right type, so that the reply still has the signature a(iiay).
    if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap"))
        return QVariant::fromValue(SniPixmaps());
    if (name == QLatin1String("ToolTip"))
        return QVariant::fromValue(SniToolTip{QString(), SniPixmaps(), m_tip, QString()});
    // The menu is the program's own, opened on ContextMenu: the host gets none to draw.
    if (name == QLatin1String("ItemIsMenu"))
        return false;
    return {};
}

// Returning true means a reply has been sent from here; false leaves the message unhandled. The
// methods' arguments, such as the click's position, are not passed on to m_notify.
bool StatusNotifierItem::handleMessage(const QDBusMessage &message,
                                       const QDBusConnection &connection)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (message.interface() == kPropertiesInterface) {
        if (member == QLatin1String("GetAll")) {
            QVariantMap all;
            // A property added to property() must be named here as well, or GetAll leaves it out.
            for (const char *name :
                 {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                  "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                  "AttentionIconPixmap", "ToolTip", "ItemIsMenu"})
                all.insert(QLatin1String(name), property(QLatin1String(name)));
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        // The arguments are an interface name, which is not looked at, and the property's name;
        // the size test guards at(1).
        if (member == QLatin1String("Get") && arguments.size() == 2) {
            const QVariant value = property(arguments.at(1).toString());
            // Get's reply is a single variant, so the value is wrapped in QDBusVariant; in GetAll
            // the map's own type does that.
            connection.send(value.isValid()
                                ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                : message.createErrorReply(QDBusError::UnknownProperty,
                                                           arguments.at(1).toString()));
            return true;
        }
        return false;
    }
    // The bus allows a call that names no interface, so an empty one is taken as meant for the
    // item.
    if (message.interface() != kItemInterface && !message.interface().isEmpty())
        return false;
    // SecondaryActivate and Scroll pass through the last test to an empty reply: they are accepted
    // but have no effect.
    if (member == QLatin1String("Activate"))
        m_notify(Click::Activate);
    else if (member == QLatin1String("ContextMenu"))
        m_notify(Click::ContextMenu);
    else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll"))
        return false;
    connection.send(message.createReply());
    return true;
}

// Descriptive text only: a property or method listed here works just as far as property() and
// handleMessage() handle it, so the three change together.
QString StatusNotifierItem::introspect(const QString &) const
{
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierItem\">"
        "<property name=\"Category\" type=\"s\" access=\"read\"/>"
        "<property name=\"Id\" type=\"s\" access=\"read\"/>"
        "<property name=\"Title\" type=\"s\" access=\"read\"/>"
        "<property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
        "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
        "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
        "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
        "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>"
        "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
        "</interface>");
}

} // namespace platform::x11
