#include "shared/ui/PlaceKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace qui {

namespace {

// Kept on the window itself, so that it goes with the window.
constexpr const char* kPlace = "_quello_place_when_hidden";

class PlaceKeeper final : public QObject {
public:
    explicit PlaceKeeper(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip ||
            widget->windowType() == Qt::Desktop)
            return false;
        switch (event->type()) {
        case QEvent::Hide:
            if (!event->spontaneous() && !(widget->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
                widget->setProperty(kPlace, widget->geometry());
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Placed anew by the program while hidden: that place counts.
            if (!event->spontaneous() && !widget->isVisible())
                widget->setProperty(kPlace, QVariant());
            break;
        case QEvent::Show: {
            const QVariant kept = widget->property(kPlace);
            if (!kept.isValid())
                break;
            const QRect place = kept.toRect();
            widget->setProperty(kPlace, QVariant());
            if (widget->geometry() != place && !(widget->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
                widget->setGeometry(place);
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

void installPlaceKeeper(QObject* application)
{
    static bool installed = false;
    if (installed || application == nullptr)
        return;
    installed = true;
    application->installEventFilter(new PlaceKeeper(application));
}

} // namespace qui
