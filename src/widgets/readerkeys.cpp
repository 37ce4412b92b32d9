#include "widgets/readerkeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QSet>

#if defined(VADAZORED_READER_DEVICES)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <cstdlib>
#endif

namespace {

// A reader key as the X server reported it.
struct SeenKey {
    quint64 moment;
    quint32 keyCode;
};

struct State {
    QString name;
    bool attached = false;
    QList<SeenKey> recent; // the last keys of the reader devices, oldest first
};

State &state()
{
    static State s;
    return s;
}

// Keys are asked about a moment after they were seen; a swipe is a few dozen.
constexpr qsizetype kKeysKept = 256;

void note(quint64 moment, quint32 keyCode)
{
    QList<SeenKey> &recent = state().recent;
    if (recent.size() >= kKeysKept)
        recent.remove(0, recent.size() - kKeysKept + 1);
    recent.append({moment, keyCode});
}

#if defined(VADAZORED_READER_DEVICES)

// The X11 side: which slave keyboards are readers, their raw key events.
class XInputWatch final : public QAbstractNativeEventFilter {
public:
    static XInputWatch *instance()
    {
        static XInputWatch *watch = create();
        return watch;
    }

    // Finds the reader devices again and asks for their raw keys only.
    void select()
    {
        const QString name = state().name.trimmed();
        QSet<quint16> readers;
        if (!name.isEmpty()) {
            auto *reply = xcb_input_xi_query_device_reply(
                m_connection, xcb_input_xi_query_device(m_connection, XCB_INPUT_DEVICE_ALL), nullptr);
            if (reply) {
                for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem;
                     xcb_input_xi_device_info_next(&it)) {
                    if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD || !it.data->enabled)
                        continue;
                    const QString device = QString::fromUtf8(xcb_input_xi_device_info_name(it.data),
                                                             xcb_input_xi_device_info_name_length(it.data));
                    if (device.contains(name, Qt::CaseInsensitive))
                        readers.insert(it.data->deviceid);
                }
                std::free(reply);
            }
        }
        // One mask per device: what Qt itself asked of the root window (for
        // all devices at once) stays as it was.
        for (quint16 device : std::as_const(m_selected) + readers)
            selectRaw(device, readers.contains(device));
        m_selected = readers;
        state().attached = !readers.isEmpty();
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        auto *generic = static_cast<xcb_ge_generic_event_t *>(message);
        if (generic->extension != m_opcode)
            return false;
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            auto *raw = static_cast<xcb_input_raw_key_press_event_t *>(message);
            if (m_selected.contains(raw->sourceid) || m_selected.contains(raw->deviceid))
                note(raw->time, raw->detail);
        } else if (generic->event_type == XCB_INPUT_HIERARCHY) {
            select(); // a reader plugged in or out
        }
        return false; // Qt handles every event as usual
    }

private:
    static XInputWatch *create()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        xcb_connection_t *connection = x11->connection();
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (!extension || !extension->present)
            return nullptr;
        auto *version = xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2),
                                                         nullptr);
        const bool recent = version && (version->major_version > 2 || version->minor_version >= 1);
        std::free(version);
        if (!recent)
            return nullptr; // raw events reach a client beside its own events from version 2.1 on
        auto *watch = new XInputWatch;
        watch->m_connection = connection;
        watch->m_opcode = extension->major_opcode;
        watch->m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(watch);
        return watch;
    }

    void selectRaw(quint16 device, bool on)
    {
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{device, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) : 0u};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
    }

    xcb_connection_t *m_connection = nullptr;
    quint8 m_opcode = 0;
    xcb_window_t m_root = 0;
    QSet<quint16> m_selected;
};

#endif

} // namespace

void ReaderKeys::watch(const QString &name)
{
    if (state().name == name)
        return;
    state().name = name;
    state().recent.clear();
    state().attached = false;
#if defined(VADAZORED_READER_DEVICES)
    if (XInputWatch *x = XInputWatch::instance())
        x->select();
#endif
}

bool ReaderKeys::active()
{
    return state().attached;
}

std::optional<bool> ReaderKeys::fromReader(const QKeyEvent *key)
{
    if (!state().attached || key->timestamp() == 0)
        return std::nullopt;
    const QList<SeenKey> &recent = state().recent;
    for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
        if (it->moment == key->timestamp() && it->keyCode == key->nativeScanCode())
            return true;
    }
    return false;
}

void ReaderKeys::attachForTesting(bool attached)
{
    state().attached = attached;
    state().recent.clear();
}

void ReaderKeys::noteReaderKeyForTesting(quint64 moment, quint32 keyCode)
{
    note(moment, keyCode);
}
