#include "X11WindowState.h"

#include "X11Requests.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform::x11 {
namespace {

constexpr xcb_atom_t kNoAtom = 0;
constexpr std::uint32_t kRemove = 0;
constexpr std::uint32_t kAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

xcb_atom_t atom(xcb_connection_t *conn, const char *name)
{
    const auto cookie =
        xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : kNoAtom;
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t *conn, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    const xcb_window_t root =
        tree ? tree->root : xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    std::free(tree);
    return root;
}

// Edits the property too: a window manager that has not taken the window over yet reads the
// property when it does, and ignores messages about windows it does not manage.
void changeProperty(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t netWmState,
                    std::uint32_t action, const std::vector<xcb_atom_t> &atoms)
{
    const auto cookie = xcb_get_property(conn, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(conn, cookie, nullptr);
    std::vector<xcb_atom_t> state;
    if (reply != nullptr && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        state.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const xcb_atom_t a : atoms) {
        std::erase(state, a);
        if (action == kAdd)
            state.push_back(a);
    }
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(state.size()), state.data());
}

void sendToRoot(xcb_connection_t *conn, xcb_window_t id, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = type;
    std::copy(data.begin(), data.end(), std::begin(event.data.data32));
    xcb_send_event(conn, 0, rootOf(conn, id),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(conn);
}

void sendState(QWindow *window, std::uint32_t action, const std::vector<const char *> &names)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(conn, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const char *name : names)
        atoms.push_back(atom(conn, name));
    changeProperty(conn, id, netWmState, action, atoms);
    sendToRoot(conn, id, netWmState,
               {action, !atoms.empty() ? atoms[0] : kNoAtom, atoms.size() > 1 ? atoms[1] : kNoAtom,
                kSourceApplication});
}

} // namespace

xcb_connection_t *toolkitConnection()
{
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *conn = app ? app->connection() : nullptr;
    return conn != nullptr && xcb_connection_has_error(conn) == 0 ? conn : nullptr;
}

bool isX11()
{
    return toolkitConnection() != nullptr;
}

bool setShape(QWindow *window, const QRegion &shape)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return false;
    requests::setShape(conn, static_cast<xcb_window_t>(window->winId()), shape);
    xcb_flush(conn);
    return true;
}

std::uint8_t frameDepth(QWindow *window)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return 0;
    return requests::frameDepth(conn, static_cast<xcb_window_t>(window->winId()));
}

bool putFrame(QWindow *window, std::uint8_t depth, const QImage &frame, const QRect &area)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr || depth == 0)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(conn, gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const bool sent = requests::putArea(conn, id, gc, depth, frame, area);
    xcb_free_gc(conn, gc);
    xcb_flush(conn);
    return sent;
}

std::optional<QPoint> windowPosition(QWindow *window)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto attributesCookie = xcb_get_window_attributes(conn, id);
    const auto translateCookie = xcb_translate_coordinates(conn, id, rootOf(conn, id), 0, 0);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(conn, attributesCookie, nullptr);
    // Until the window manager has mapped the window it may not have carried out the moves asked
    // of it before: the server's place is then the one the window was made at, never shown.
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(conn, translateCookie, nullptr);
    if (reply == nullptr || !viewable) {
        std::free(reply);
        return std::nullopt;
    }
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

bool isWindowManagerChange(const QByteArray &eventType, const void *message, QWindow *window)
{
    xcb_connection_t *conn = toolkitConnection();
    if (eventType != "xcb_generic_event_t" || window == nullptr || conn == nullptr)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const auto id = static_cast<xcb_window_t>(window->winId());
    switch (event->response_type & 0x7F) {
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t *>(message)->window == id;
    case XCB_PROPERTY_NOTIFY: {
        // The toolkit watches the root window's properties for this one itself.
        static const xcb_atom_t check = atom(conn, "_NET_SUPPORTING_WM_CHECK");
        const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
        return property->atom == check && property->window == rootOf(conn, id);
    }
    default:
        return false;
    }
}

void moveTo(QWindow *window, const QPoint &position)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(position.x()),
                                    static_cast<std::uint32_t>(position.y())};
    xcb_configure_window(conn, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(conn);
}

void selectExposures(QWindow *window, bool select)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, id), nullptr);
    if (attributes == nullptr)
        return;
    std::uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    mask = select ? mask | XCB_EVENT_MASK_EXPOSURE : mask & ~std::uint32_t{XCB_EVENT_MASK_EXPOSURE};
    xcb_change_window_attributes(conn, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);
}

bool hasShapeExtension()
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr)
        return true;
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(conn, &xcb_shape_id);
    return shape != nullptr && shape->present != 0;
}

bool isXWayland()
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr)
        return false;
    // XWayland names its outputs after itself; the extension of its name is newer than that.
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->name().startsWith(QLatin1String("XWAYLAND")))
            return true;
    static constexpr char kName[] = "XWAYLAND";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        conn, xcb_query_extension(conn, sizeof kName - 1, kName), nullptr);
    const bool present = reply != nullptr && reply->present != 0;
    std::free(reply);
    return present;
}

std::optional<std::size_t> maxShapeRectangles()
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr)
        return std::nullopt;
    // In four-byte units, already raised by BIG-REQUESTS where the server has it. A shape request
    // is 16 bytes of header (20 with the big-request length) and 8 bytes a rectangle.
    const std::size_t maxBytes = std::size_t{xcb_get_maximum_request_length(conn)} * 4u;
    constexpr std::size_t kHeaderBytes = 20;
    return maxBytes > kHeaderBytes ? (maxBytes - kHeaderBytes) / 8u : 0u;
}

void skipTaskbarAndPager(QWindow *window)
{
    sendState(window, kAdd, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

void showOnAllDesktops(QWindow *window)
{
    sendState(window, kAdd, {"_NET_WM_STATE_STICKY"});
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    // The property for a window manager that reads it when it takes the window over, the
    // message for one that already manages it.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmDesktop = atom(conn, "_NET_WM_DESKTOP");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    sendToRoot(conn, id, netWmDesktop, {kAllDesktops, kSourceApplication});
}

void setAbove(QWindow *window, bool above)
{
    sendState(window, above ? kAdd : kRemove, {"_NET_WM_STATE_ABOVE"});
}

} // namespace platform::x11
