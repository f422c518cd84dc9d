#include "fixedouterheight.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#ifdef QUIZ_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QMargins>

#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A window manager that never answers costs the window no more than this
// before it is mapped at the height it has.
constexpr int kLongestAnswerWaitMs = 100;

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

ReplyPtr<xcb_get_property_reply_t> windowProperty(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    return ReplyPtr<xcb_get_property_reply_t>(xcb_get_property_reply(connection, cookie, nullptr));
}

xcb_get_property_cookie_t askProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, uint32_t longs)
{
    return xcb_get_property(connection, false, window, property, type, 0, longs);
}

std::optional<xcb_window_t> windowIn(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
}

} // namespace

// The EWMH side: whether a window manager that answers the request runs, the
// request itself, the answer read from the window, and the property's
// changes watched among the X events Qt reads.
class FixedOuterHeight::X11Frame : public QAbstractNativeEventFilter
{
public:
    X11Frame(FixedOuterHeight &owner, xcb_connection_t *connection) : m_owner(owner), m_connection(connection)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        internAtoms();
        m_managerAnswers = managerAnswersRequests();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Frame() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        closeAnswerConnection();
    }

    // The window manager sets _NET_FRAME_EXTENTS on the window at once,
    // mapped or not. The answer is awaited on a connection of its own, so
    // that waiting for it runs none of Qt's events: between creating a window
    // and mapping it Qt takes a frame it hears of for a move of the window.
    void request(xcb_window_t window)
    {
        m_window = window;
        closeAnswerConnection();
        if (!m_managerAnswers)
            return;
        m_answer = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_answer)) {
            closeAnswerConnection();
            return;
        }
        // Listening first: the server handles a connection's requests in order.
        const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_answer, window, XCB_CW_EVENT_MASK, &propertyChanges);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_requestAtom;
        xcb_send_event(m_answer, false, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_answer);
    }

    // Blocks until the window manager has answered, at most a short while;
    // returns at once when nothing was asked or the answer was awaited before.
    void awaitAnswer()
    {
        if (!m_answer)
            return;
        const QDeadlineTimer deadline(kLongestAnswerWaitMs);
        bool answered = false;
        while (!answered && !xcb_connection_has_error(m_answer)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_answer)) {
                // An error (type 0), such as a window already gone, ends the wait too.
                answered = answered || event->response_type == 0 || isExtentsChange(event);
                std::free(event);
            }
            const qint64 left = deadline.remainingTime();
            if (answered || left <= 0)
                break;
            pollfd readable{xcb_get_file_descriptor(m_answer), POLLIN, 0};
            ::poll(&readable, 1, int(left));
        }
        closeAnswerConnection(); // a late answer is applied when Qt hears of it
    }

    // The frame as the window manager last set it, in device pixels.
    std::optional<QMargins> extents(xcb_window_t window) const
    {
        const auto reply = windowProperty(m_connection,
                                          askProperty(m_connection, window, m_extentsAtom, XCB_ATOM_CARDINAL, 4));
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
            || xcb_get_property_value_length(reply.get()) != 16)
            return std::nullopt;
        // left, right, top, bottom
        const auto *value = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }

    // Whether the window manager has framed the window and Qt knows where
    // the client area went (\a qtPosition, in device pixels). A frame is told
    // before the window is framed, and Qt hears of the move that framing makes
    // only afterwards; resizing in between would put the window back where Qt
    // last had it.
    bool framedWhereQtHasIt(xcb_window_t window, QPoint qtPosition) const
    {
        const auto treeCookie = xcb_query_tree(m_connection, window);
        const auto positionCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
        const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, treeCookie, nullptr));
        const ReplyPtr<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(m_connection, positionCookie, nullptr));
        return tree && position && tree->parent != tree->root
               && QPoint(position->dst_x, position->dst_y) == qtPosition;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_window == XCB_NONE || eventType != "xcb_generic_event_t")
            return false;
        if (!isExtentsChange(static_cast<const xcb_generic_event_t *>(message)))
            return false;
        // Queued, so that Qt has taken in the event too before the height changes.
        FixedOuterHeight *owner = &m_owner;
        QMetaObject::invokeMethod(owner, [owner] { owner->apply(); }, Qt::QueuedConnection);
        return false;
    }

private:
    bool isExtentsChange(const xcb_generic_event_t *event) const
    {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        return property->window == m_window && property->atom == m_extentsAtom;
    }

    void closeAnswerConnection()
    {
        if (m_answer)
            xcb_disconnect(m_answer);
        m_answer = nullptr;
    }

    void internAtoms()
    {
        static constexpr std::array<const char *, 4> names{"_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS",
                                                           "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"};
        std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
        for (size_t i = 0; i < names.size(); ++i) // all in one round trip
            cookies[i] = xcb_intern_atom(m_connection, false, uint16_t(std::strlen(names[i])), names[i]);
        std::array<xcb_atom_t, names.size()> atoms{};
        for (size_t i = 0; i < names.size(); ++i) {
            const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
            atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        m_requestAtom = atoms[0];
        m_extentsAtom = atoms[1];
        m_supportedAtom = atoms[2];
        m_checkAtom = atoms[3];
    }

    // An EWMH window manager names a live window of its own on the root
    // window and lists what it supports; the list may outlive the manager.
    bool managerAnswersRequests() const
    {
        const auto checkCookie = askProperty(m_connection, m_root, m_checkAtom, XCB_ATOM_WINDOW, 1);
        const auto supportedCookie = askProperty(m_connection, m_root, m_supportedAtom, XCB_ATOM_ATOM, 1024);
        const auto check = windowProperty(m_connection, checkCookie);
        const auto supported = windowProperty(m_connection, supportedCookie);
        const std::optional<xcb_window_t> manager = windowIn(check.get());
        if (!manager || !supported || supported->type != XCB_ATOM_ATOM || supported->format != 32)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported.get()));
        const auto *end = atoms + xcb_get_property_value_length(supported.get()) / 4;
        if (std::find(atoms, end, m_requestAtom) == end)
            return false;
        const auto self = windowProperty(m_connection,
                                         askProperty(m_connection, *manager, m_checkAtom, XCB_ATOM_WINDOW, 1));
        return windowIn(self.get()) == manager;
    }

    FixedOuterHeight &m_owner;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_requestAtom = XCB_ATOM_NONE;
    xcb_atom_t m_extentsAtom = XCB_ATOM_NONE;
    xcb_atom_t m_supportedAtom = XCB_ATOM_NONE;
    xcb_atom_t m_checkAtom = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_NONE;
    bool m_managerAnswers = false;
    xcb_connection_t *m_answer = nullptr; // open from the request until the answer
};
#else
class FixedOuterHeight::X11Frame
{
};
#endif

FixedOuterHeight::FixedOuterHeight(QWidget *window, int outerHeight)
    : QObject(window), m_window(window), m_outerHeight(outerHeight)
{
#ifdef QUIZ_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    m_x11 = std::make_unique<X11Frame>(*this, x11->connection());
    window->installEventFilter(this); // asks whenever a native window is made
    if (const WId id = window->internalWinId())
        m_x11->request(xcb_window_t(id));
#endif
}

FixedOuterHeight::~FixedOuterHeight() = default;

void FixedOuterHeight::apply()
{
    QWindow *native = m_window->windowHandle();
    const bool mapped = native && native->isVisible();
#ifdef QUIZ_HAVE_XCB
    if (m_x11 && native && !mapped)
        m_x11->awaitAnswer();
#endif
    const int clientHeight = m_outerHeight - frameHeight();
    if (clientHeight == m_window->height())
        return;
#ifdef QUIZ_HAVE_XCB
    if (m_x11 && mapped) {
        const QPoint qtPosition = native->geometry().topLeft() * m_window->devicePixelRatioF();
        if (!m_x11->framedWhereQtHasIt(xcb_window_t(m_window->internalWinId()), qtPosition)) {
            m_applyOnMove = true; // the move is on its way
            return;
        }
    }
#endif
    const QPoint framePosition = m_window->pos();
    m_window->setFixedHeight(clientHeight);
    // Resizing a window that is not mapped yet makes Qt take its position for
    // that of the client area; the frame stays where it was put.
    if (native && !mapped && m_window->testAttribute(Qt::WA_Moved))
        native->setFramePosition(framePosition);
}

int FixedOuterHeight::frameHeight() const
{
#ifdef QUIZ_HAVE_XCB
    if (m_x11) {
        if (const WId id = m_window->internalWinId()) {
            if (const std::optional<QMargins> frame = m_x11->extents(xcb_window_t(id))) {
                const qreal native = frame->top() + frame->bottom();
                return int(std::ceil(native / m_window->devicePixelRatioF()));
            }
        }
    }
#endif
    return qtFrameHeight();
}

// What Qt reports once the window is on screen: nothing offscreen, nothing
// before a window manager has framed the window.
int FixedOuterHeight::qtFrameHeight() const
{
    if (!m_window->isVisible())
        return 0;
    return std::max(0, m_window->frameGeometry().height() - m_window->geometry().height());
}

bool FixedOuterHeight::eventFilter(QObject *watched, QEvent *event)
{
#ifdef QUIZ_HAVE_XCB
    if (watched == m_window && event->type() == QEvent::WinIdChange && m_x11) {
        if (const WId id = m_window->internalWinId())
            m_x11->request(xcb_window_t(id));
    }
#endif
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && std::exchange(m_applyOnMove, false))
        QMetaObject::invokeMethod(this, &FixedOuterHeight::apply, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
