/*
 * Talks to the X server and the window manager about a toolkit window, over the toolkit's own
 * connection. The calls fetch that connection afresh from toolkitConnection() and give a neutral
 * answer when there is none. State changes run through sendStates(), which edits the window's
 * property and then messages the root. The atoms and root this needs sit in static caches in
 * stateAtoms() and rootOf(), which have no locking, so the calls belong on one thread. Functions
 * that only send requests end with a flush, as xcb otherwise holds them in its buffer.
 */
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

// Zero is no valid atom, so it marks both a name that could not be interned and the unused second
// slot of a state message.
constexpr xcb_atom_t kNoAtom = 0;
// The action codes of the _NET_WM_STATE message; changeProperty() follows the same codes, so
// property and message cannot disagree.
constexpr std::uint32_t kRemove = 0;
constexpr std::uint32_t kAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// The atoms the window's state is made of, interned once for the toolkit's connection, all
// requests sent before the first reply is read: every later change of state then costs no round
// trip for names.
struct StateAtoms {
    xcb_atom_t wmState = kNoAtom;
    xcb_atom_t skipTaskbar = kNoAtom;
    xcb_atom_t skipPager = kNoAtom;
    xcb_atom_t sticky = kNoAtom;
    xcb_atom_t above = kNoAtom;
    xcb_atom_t wmDesktop = kNoAtom;
    xcb_atom_t supportingWmCheck = kNoAtom;
};

// The returned reference is to the one static set: a call for another connection overwrites what
// earlier references see.
const StateAtoms &stateAtoms(xcb_connection_t *conn)
{
    static xcb_connection_t *internedFor = nullptr;
    static StateAtoms atoms;
    if (internedFor == conn)
        return atoms;
    // Each row ties a name to its member, so requests and replies are matched by index alone. A
    // new atom needs a member and a row here.
    struct Wanted {
        const char *name;
        xcb_atom_t StateAtoms::*slot;
    };
    static constexpr Wanted kWanted[] = {
        {"_NET_WM_STATE", &StateAtoms::wmState},
        {"_NET_WM_STATE_SKIP_TASKBAR", &StateAtoms::skipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &StateAtoms::skipPager},
        {"_NET_WM_STATE_STICKY", &StateAtoms::sticky},
        {"_NET_WM_STATE_ABOVE", &StateAtoms::above},
        {"_NET_WM_DESKTOP", &StateAtoms::wmDesktop},
        {"_NET_SUPPORTING_WM_CHECK", &StateAtoms::supportingWmCheck},
    };
    xcb_intern_atom_cookie_t cookies[std::size(kWanted)];
    // The 0 asks the server to create a missing name, so an absent reply means a failed request
    // and not an unknown atom.
    for (std::size_t i = 0; i < std::size(kWanted); ++i)
        cookies[i] = xcb_intern_atom(
            conn, 0, static_cast<std::uint16_t>(std::strlen(kWanted[i].name)), kWanted[i].name);
    bool complete = true;
    for (std::size_t i = 0; i < std::size(kWanted); ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookies[i], nullptr);
        atoms.*kWanted[i].slot = reply ? reply->atom : kNoAtom;
        complete = complete && reply != nullptr;
        std::free(reply);
    }
    // A connection that failed midway is asked again next time.
    internedFor = complete ? conn : nullptr;
    return atoms;
}

// A window's root never changes, and the pet asks about one window: the last answer is kept.
xcb_window_t rootOf(xcb_connection_t *conn, xcb_window_t window)
{
    // The key is the pair of connection and window: a call about another window replaces the
    // answer, and alternating between two would cost a round trip each time.
    static xcb_connection_t *askedOn = nullptr;
    static xcb_window_t askedFor = XCB_NONE;
    static xcb_window_t root = XCB_NONE;
    if (askedOn == conn && askedFor == window)
        return root;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    // The first screen's root stands in when the query fails. It is not cached, so the next call
    // asks again.
    if (tree == nullptr)
        return xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    root = tree->root;
    std::free(tree);
    askedOn = conn;
    askedFor = window;
    return root;
}

// At most two atoms: changeProperty() would apply a third, but sendStates() puts only the first
// two in the message.
struct StateChange {
    std::uint32_t action;
    std::vector<xcb_atom_t> atoms;
};

// Edits the property too: a window manager that has not taken the window over yet reads the
// property when it does, and ignores messages about windows it does not manage. One read and one
// write, whatever the number of changes.
void changeProperty(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t netWmState,
                    const std::vector<StateChange> &changes)
{
    const auto cookie = xcb_get_property(conn, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(conn, cookie, nullptr);
    std::vector<xcb_atom_t> state;
    // A window without the property gets a reply of format 0, and the list then starts empty.
    if (reply != nullptr && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes are three atoms.
        state.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const StateChange &change : changes) {
        for (const xcb_atom_t a : change.atoms) {
            // Erasing first, also for an addition, keeps each changed atom from appearing twice.
            // From {above, sticky}, adding sticky and removing above leaves {sticky}.
            std::erase(state, a);
            if (change.action == kAdd)
                state.push_back(a);
        }
    }
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(state.size()), state.data());
}

// `data` may hold at most the five 32-bit values a client message has room for. The caller
// flushes.
void sendToRoot(xcb_connection_t *conn, xcb_window_t id, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data)
{
    // Zeroed so that the slots `data` does not fill are sent as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = type;
    std::copy(data.begin(), data.end(), std::begin(event.data.data32));
    // The event goes to the root although it names the window: a window manager selects
    // substructure events there, and this mask is what delivers the message to it.
    xcb_send_event(conn, 0, rootOf(conn, id),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// The property, then one message per change (a message carries at most two states).
void sendStates(xcb_connection_t *conn, xcb_window_t id, const std::vector<StateChange> &changes)
{
    // Nothing here flushes, so a caller can add further requests and send them all together.
    const xcb_atom_t netWmState = stateAtoms(conn).wmState;
    changeProperty(conn, id, netWmState, changes);
    for (const StateChange &change : changes)
        sendToRoot(conn, id, netWmState,
                   {change.action, !change.atoms.empty() ? change.atoms[0] : kNoAtom,
                    change.atoms.size() > 1 ? change.atoms[1] : kNoAtom, kSourceApplication});
}

} // namespace

xcb_connection_t *toolkitConnection()
{
    // Both can be null: qGuiApp before the application exists, the native interface when Qt runs
    // on another platform.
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
    // winId() creates the native window if there is none yet, so the request has a real id to act
    // on.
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
    // The context is made for this call alone. The server handles requests in order, so freeing it
    // right after the strips are queued does not disturb them.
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
    // Translating the window's own 0, 0 to the root gives its corner on the screen, however many
    // frames a window manager has put between the two.
    const auto translateCookie = xcb_translate_coordinates(conn, id, rootOf(conn, id), 0, 0);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(conn, attributesCookie, nullptr);
    // Until the window manager has mapped the window it may not have carried out the moves asked
    // of it before: the server's place is then the one the window was made at, never shown.
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(conn, translateCookie, nullptr);
    // Both replies have been collected by now, whichever of them rules the answer out, so none is
    // left waiting in xcb. Freeing a null reply is harmless.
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
    // The top bit only marks an event sent by another client; masked off, such an event is matched
    // like the server's own.
    switch (event->response_type & 0x7F) {
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t *>(message)->window == id;
    case XCB_PROPERTY_NOTIFY: {
        // The toolkit watches the root window's properties for this one itself.
        const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
        // The atom is compared first, so other property changes never reach rootOf() and its
        // possible round trip.
        return property->atom == stateAtoms(conn).supportingWmCheck &&
               property->window == rootOf(conn, id);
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
    // The values must follow the order of the mask's bits, x before y. A negative coordinate keeps
    // its bit pattern through the cast, so -5 still reaches the server as -5.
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
    // Setting the mask replaces all of it, so it starts from what this connection already selects;
    // otherwise the toolkit would stop hearing its other events.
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
    // xcb keeps this answer and owns it: it must not be freed, unlike the replies elsewhere here.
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
    // The request takes a length, not a terminated string: sizeof counts the closing zero, and 9 -
    // 1 gives the name's 8 characters.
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
    // The longer header is assumed even for short requests, which can only make the result
    // slightly too low. A limit of 65535 units is 262140 bytes, and (262140 - 20) / 8 gives 32765
    // rectangles.
    constexpr std::size_t kHeaderBytes = 20;
    return maxBytes > kHeaderBytes ? (maxBytes - kHeaderBytes) / 8u : 0u;
}

void prepareStateChanges(QWindow *window)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    // The results are dropped on purpose: the calls are made to fill the two caches.
    stateAtoms(conn);
    rootOf(conn, static_cast<xcb_window_t>(window->winId()));
}

void applyPetState(QWindow *window, bool above)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const StateAtoms &atoms = stateAtoms(conn);
    // Three messages go out: the two skip states share one, while above stands alone because its
    // action may be a removal when the others are additions.
    sendStates(conn, id,
               {{kAdd, {atoms.skipTaskbar, atoms.skipPager}},
                {kAdd, {atoms.sticky}},
                {above ? kAdd : kRemove, {atoms.above}}});
    // The property for a window manager that reads it when it takes the window over, the
    // message for one that already manages it.
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, atoms.wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    sendToRoot(conn, id, atoms.wmDesktop, {kAllDesktops, kSourceApplication});
    xcb_flush(conn);
}

void setAbove(QWindow *window, bool above)
{
    xcb_connection_t *conn = toolkitConnection();
    if (conn == nullptr || window == nullptr)
        return;
    // Only this state is edited; whatever else the property lists is read and written back.
    sendStates(conn, static_cast<xcb_window_t>(window->winId()),
               {{above ? kAdd : kRemove, {stateAtoms(conn).above}}});
    xcb_flush(conn);
}

} // namespace platform::x11
