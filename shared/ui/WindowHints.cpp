#include "shared/ui/WindowHints.h"

#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace qui {

namespace {

class WindowHintKeeper final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes after the native window is made and before it is
        // mapped, so the manager reads the hints as it takes the window on.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowFlags flags = widget->windowFlags();
        const Qt::WindowType type = widget->windowType();
        if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
            flags.testFlag(Qt::FramelessWindowHint) || !widget->testAttribute(Qt::WA_WState_Created))
            return false;
        const bool fixed = widget->minimumSize() == widget->maximumSize();
        if (!fixed)
            return false;
        // Qt::Window without CustomizeWindowHint stands for every button.
        const bool all = type == Qt::Window && !flags.testFlag(Qt::CustomizeWindowHint);
        qwm::offerFunctions(widget->internalWinId(), all || flags.testFlag(Qt::WindowCloseButtonHint),
                            all || flags.testFlag(Qt::WindowMinimizeButtonHint), false);
        return false;
    }
};

} // namespace

void installWindowHints()
{
    static WindowHintKeeper* keeper = nullptr;
    if (keeper != nullptr || qApp == nullptr)
        return;
    keeper = new WindowHintKeeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace qui
