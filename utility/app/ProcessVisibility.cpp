/*
 * Hides and restores the program's windows as a group and brings one of them to the front. Hiding
 * remembers the windows it hid, and showing brings back those alone.
 */
#include "utility/app/ProcessVisibility.h"

#include <QApplication>

namespace utility {

void WindowProcessVisibility::ShowHideProcess(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    if (!visible) {
        mHidden.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A window already hidden is not remembered, so showing the process later leaves it
            // hidden.
            if (w->isVisible()) {
                mHidden.emplace_back(w);
                w->hide();
            }
        }
        return;
    }
    for (const QPointer<QWidget>& w : mHidden) {
        // The QPointer is null if the window was deleted meanwhile.
        if (w)
            w->show();
    }
    mHidden.clear();
}

void WindowProcessVisibility::MakeFrontProcess()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    // A modal window comes first, since it blocks input to the others.
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                front = w;
                break;
            }
        }
    }
    if (front != nullptr) {
        front->raise();
        front->activateWindow();
    }
}

} // namespace utility
