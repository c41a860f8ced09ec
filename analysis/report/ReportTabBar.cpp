#include "analysis/report/ReportTabBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>

ReportTabBar::ReportTabBar(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    // Tab reaches the bar, a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ReportTabBar::setTabNames(const QString& joined)
{
    // Setting the captions selects no tab anew and raises no change.
    const QSignalBlocker blocker(this);
    while (count() > 0)
        removeTab(count() - 1);
    if (!joined.isEmpty())
        for (const QString& name : joined.split(QLatin1Char(',')))
            addTab(name);
    setCurrentIndex(0);
    update();
}

QString ReportTabBar::TabNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << tabText(i);
    return names.join(QLatin1Char(','));
}

void ReportTabBar::setTabValue(int value)
{
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(value);
    }
    if (count() == 0)
        mEmptyValue = value;
    update();
    emit ValueChanged();
}

QString ReportTabBar::TabName(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    return tabText(index);
}

void ReportTabBar::stepTabValue(int step)
{
    if (count() == 0)
        return;
    setTabValue(((currentIndex() + step) % count() + count()) % count());
}

void ReportTabBar::keyPressEvent(QKeyEvent* event)
{
    // The base class would move the selection without ValueChanged, and the page
    // panel would stay behind; combinations with Ctrl or Alt belong to the window.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    int target = -1;
    if (count() > 0 && held == Qt::NoModifier) {
        const int forward = isRightToLeft() ? -1 : 1;
        switch (event->key()) {
        case Qt::Key_Left: target = currentIndex() - forward; break;
        case Qt::Key_Right: target = currentIndex() + forward; break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = count() - 1; break;
        default: break;
        }
    }
    if (target < 0 || target >= count()) {
        event->ignore();
        return;
    }
    event->accept();
    if (target != currentIndex())
        setTabValue(target);
}

void ReportTabBar::mousePressEvent(QMouseEvent* event)
{
    const int index = tabAt(event->pos());
    if (index >= 0 && event->button() == Qt::LeftButton)
        setTabValue(index);
}

void ReportTabBar::wheelEvent(QWheelEvent* event)
{
    // A selection changed without ValueChanged would leave the page panel behind.
    event->ignore();
}

void ReportTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (count() > 0) {
        QRect bar = tabRect(0).united(tabRect(count() - 1)).adjusted(0, 0, -1, -1);
        painter.setPen(Color_Border);
        painter.setBrush(Color_BG);
        painter.drawRoundedRect(bar, barRadius, barRadius);
    }
    for (int i = 0; i < count(); ++i) {
        const bool active = i == currentIndex();
        const QRect tab = tabRect(i).adjusted(1, 2, -2, -2);
        painter.setPen(active ? Color_Tab_Border_Active : Color_Tab_Border_Inactive);
        painter.setBrush(active ? Color_Tab_Active : Color_Tab_Inactive);
        painter.drawRoundedRect(tab, tabRadius, tabRadius);
        painter.setPen(active ? Color_Text_Active : Color_Text_Inactive);
        painter.drawText(tab, Qt::AlignCenter, tabText(i));
        // Where the keyboard is: a dotted frame round the chosen caption, inside
        // the tab's own colour.
        if (active && hasFocus()) {
            const QRect caption = painter.fontMetrics().boundingRect(tab, Qt::AlignCenter, tabText(i));
            QPen dotted(Color_Text_Active, 1, Qt::DotLine);
            painter.setPen(dotted);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(caption.adjusted(-3, -1, 2, 0).intersected(tab.adjusted(3, 3, -3, -3)));
        }
    }
}
