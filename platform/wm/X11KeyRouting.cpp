#include "platform/wm/KeyRouting.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>

namespace qwm {

namespace {

class KeyWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit KeyWatch(QObject* parent) : QObject(parent) {}
    ~KeyWatch() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Keys sent to a window by another client are not the keyboard's.
        if ((event->response_type & 0x80) == 0)
            Track(kind == XCB_KEY_PRESS, key->detail, key->time);
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() != nullptr && window->winId() == key->event)
                return !window->isVisible();
        return false; // not one of ours: the toolkit does not take it either
    }

    bool Repeated(std::uint32_t keycode, unsigned long time) const
    {
        for (const Press& p : mRepeats)
            if (p.time != 0 && p.keycode == keycode && p.time == time)
                return true;
        return false;
    }

private:
    struct Key {
        bool down = false;
        std::uint32_t pressedAt = 0;
        std::uint32_t releasedAt = 0;
    };
    // A key's release may go to another client (the focus moved on), and the key
    // then looks held for good: a press counts as held only this soon after the
    // last one, within the longest delay before a server starts repeating.
    static constexpr std::uint32_t kRepeatWithinMs = 1000;
    struct Press {
        std::uint32_t keycode = 0;
        std::uint32_t time = 0;
    };

    void Track(bool press, std::uint8_t keycode, std::uint32_t time)
    {
        Key& key = mKeys[keycode];
        if (!press) {
            key.down = false;
            key.releasedAt = time;
            return;
        }
        const bool held = key.down && time - key.pressedAt < kRepeatWithinMs;
        if (held || (time != 0 && key.releasedAt == time)) {
            mRepeats[mNext] = {keycode, time};
            mNext = (mNext + 1) % mRepeats.size();
        }
        key.down = true;
        key.pressedAt = time;
    }

    std::array<Key, 256> mKeys{};
    // The latest repeats, for the toolkit's key events that follow them.
    std::array<Press, 32> mRepeats{};
    std::size_t mNext = 0;
};

QPointer<KeyWatch>& Watch()
{
    static QPointer<KeyWatch> watch;
    return watch;
}

} // namespace

void watchKeys()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (Watch() || app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    Watch() = new KeyWatch(app);
    app->installNativeEventFilter(Watch());
}

bool heldKeyRepeat(std::uint32_t keycode, unsigned long time)
{
    const KeyWatch* watch = Watch();
    return watch != nullptr && watch->Repeated(keycode, static_cast<std::uint32_t>(time));
}

} // namespace qwm
