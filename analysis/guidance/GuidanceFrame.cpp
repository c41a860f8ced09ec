#include "analysis/guidance/GuidanceFrame.h"

#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndTarget.h"
#include "platform/timer/TimerService.h"
#include "platform/wm/KeyRouting.h"
#include "platform/wm/WindowManager.h"
#include "analysis/state/globals.h"
#include "shared/ui/Controls.h"
#include "shared/ui/LayoutFont.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QApplication>
#include <QShowEvent>
#include <QStyleHints>
#include <QWindow>

namespace guidance {

namespace {

// A press of a key held down: the toolkit's mark, or the server's own order of
// events where the toolkit missed it.
bool HeldKeyRepeat(const QInputEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.isAutoRepeat() || qwm::heldKeyRepeat(key.nativeScanCode(), key.timestamp());
}

// Every key and mouse press of the program passes here before it reaches its
// window: one that a guidance window does not take (GuidanceWindow::TakesInput)
// goes no further, so that neither the window's own key handling nor its buttons
// see it. The X server's time of each press the user made (a held key's repeats
// are none) is kept, so that a window shown next knows when the input before it
// came.
class InputGate final : public QObject {
public:
    explicit InputGate(QObject* parent) : QObject(parent) {}
    static unsigned long LastInputTime() { return sLastInputTime; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        const auto& input = *static_cast<QInputEvent*>(event);
        const GuidanceWindow* window = nullptr;
        if (receiver->isWidgetType())
            window = dynamic_cast<const GuidanceWindow*>(static_cast<QWidget*>(receiver)->window());
        const bool taken = window == nullptr || window->TakesInput(input);
        if (input.timestamp() != 0 && !HeldKeyRepeat(input))
            sLastInputTime = input.timestamp();
        return !taken;
    }

private:
    static inline unsigned long sLastInputTime = 0;
};

void InstallInputGate()
{
    static QPointer<InputGate> gate;
    if (gate || QCoreApplication::instance() == nullptr)
        return;
    gate = new InputGate(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

// The sensor picture, drawn as the canvas's backdrop.
class SensorCanvas final : public QWidget {
public:
    explicit SensorCanvas(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("AlertCanvas"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(30, 26, 64, 64);
    }
    QPixmap backdrop;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (backdrop.isNull())
            return;
        QPainter g(this);
        qui::drawPictureInBox(g, rect(), backdrop);
    }
};

} // namespace

GuidanceWindow::GuidanceWindow(const char* name, Kind kind, QSize size, Keys keys) : mKeys(keys), mDesignSize(size)
{
    setObjectName(QString::fromLatin1(name));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (kind == Kind::Floating)
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Above the full-screen patch and target windows, which stay on top themselves.
    flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setModal(kind != Kind::Floating);
    setFixedSize(size);
    setAutoFillBackground(false);
    mCanvas = new SensorCanvas(this);
    AddQuitItem(*this);
    InstallInputGate();
}

QLabel* GuidanceWindow::AddLabel(const LabelRow& row)
{
    auto* label = new QLabel(row.text, this);
    label->setObjectName(QString::fromLatin1(row.name));
    label->setGeometry(row.geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground);
    if (row.pointSize > 0) {
        QFont font = label->font();
        qui::setLayoutPoints(font, row.pointSize);
        label->setFont(font);
    }
    return label;
}

QPushButton* GuidanceWindow::AddButton(const ButtonRow& row, std::function<void()> action)
{
    auto* button = new QPushButton(row.caption, this);
    button->setObjectName(QString::fromLatin1(row.name));
    button->setGeometry(row.geometry);
    mButtons.emplace_back(button, row.geometry);
    // Return and Enter reach the default button only through the common key
    // handling, never through the dialog's own.
    button->setAutoDefault(false);
    button->setDefault(row.isDefault);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void GuidanceWindow::OpenLook()
{
    setAutoFillBackground(false);
    static_cast<SensorCanvas*>(mCanvas)->backdrop = QuelloIcon();
    setWindowTitle(GuidanceTitle());
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, CustomTextColor());
        label->setPalette(palette);
    }
    qui::useFixedBackground(this, CustomBackColor());
}

void GuidanceWindow::OpenPlacement()
{
    mPlaced = PlaceOnMeasuredDisplay(*this, 2);
}

void GuidanceWindow::OpenFrame()
{
    OpenLook();
    OpenPlacement();
}

void GuidanceWindow::ShowModal()
{
    exec();
}

namespace {

constexpr std::int64_t kFirstPressMs = 500;

} // namespace

bool GuidanceWindow::TakesPresses() const
{
    return qtimer::TimerService::instance().nowMs() - mShownAtMs >= kFirstPressMs;
}

bool GuidanceWindow::TakesInput(const QInputEvent& event) const
{
    if (!isVisible())
        return false;
    // Only the keys that push a button or leave are answers; the others (the arrows
    // in the reference list) go where the user sends them.
    if (event.type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent&>(event).key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space && key != Qt::Key_Escape)
            return true;
    }
    if (HeldKeyRepeat(event))
        return false;
    // The server's times are milliseconds that wrap round; a key sent to a window
    // (XSendEvent) or made inside the program has none.
    if (event.timestamp() == 0 || mInputBeforeShown == 0)
        return true;
    const auto since = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.timestamp()) -
                                                 static_cast<std::uint32_t>(mInputBeforeShown));
    return since >= QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void GuidanceWindow::showEvent(QShowEvent* event)
{
    mShownAtMs = qtimer::TimerService::instance().nowMs();
    mInputBeforeShown = InputGate::LastInputTime();
    // Before the window is mapped: window managers keep a transient of the whole
    // program above all its windows and in the highest of their layers, also when
    // the patch or target is full-screen and lies above every window that merely
    // asks to stay on top; and they leave it where it asks to stand, where a
    // transient of that window would be attached to it and centred on it.
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(qwm::wholeProgramParent());
    QDialog::showEvent(event);
    // Staying on top is a window manager's service; without one the X server
    // shows a window mapped again where it was in the stack, which may be below
    // the patch window opened since. Raising it is understood by both, and once
    // more after the map, when the manager has taken the window in.
    raise();
    if (isModal())
        activateWindow();
    qtimer::TimerService::instance().start(0, false, [self = QPointer<GuidanceWindow>(this)] {
        if (self && self->isVisible())
            KeepInFront(*self);
    });
}

void GuidanceWindow::KeepInFront(GuidanceWindow& window)
{
    QWidget* measured = MeasuredWindowShown();
    if (measured == nullptr || measured == &window)
        return;
    qwm::keepAboveProgram(window.internalWinId());
    window.raise();
}

QWidget* MeasuredWindowShown()
{
    if (wndPatch* patch = wndPatch::Existing(); patch != nullptr && patch->isVisible())
        return patch;
    if (wndTarget* target = wndTarget::Existing(); target != nullptr && target->isVisible())
        return target;
    return nullptr;
}

void KeepGuidanceInFront()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<GuidanceWindow*>(widget); window != nullptr && window->isVisible())
            GuidanceWindow::KeepInFront(*window);
}

void GuidanceWindow::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(QRect(0, 0, width() + 1, height() + 1), CustomBackColor());
}

void GuidanceWindow::keyPressEvent(QKeyEvent* event)
{
    const QString key = KeyText(*event);
    if (mKeys != Keys::None && globals::ProcessKeyDown(this, key)) {
        event->accept();
        return;
    }
    // The dialog's own Return and Escape handling would push or reject, and a
    // rejected prompt would let the test go on as if answered.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (mKeys != Keys::None)
            PostLeaveRequest(this);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GuidanceWindow::LeaveRequested()
{
    if (mWayOut != nullptr && !mWayOut->isHidden() && mWayOut->isEnabled()) {
        mWayOut->click();
        return;
    }
    const QPointer<GuidanceWindow> self(this);
    // The question runs its own event loop, in which this window may go.
    if (LeaveTests() && self)
        self->Discard();
}

void GuidanceWindow::resizeEvent(QResizeEvent* event)
{
    const QSize grown = size() - mDesignSize;
    for (const auto& [button, designed] : mButtons)
        button->move(designed.topLeft() + QPoint(grown.width(), grown.height()));
    QDialog::resizeEvent(event);
}

void GuidanceWindow::closeEvent(QCloseEvent* event)
{
    // The dialog's own close would end the modal showing, and the test would take
    // it for the prompt's answer. The window goes only by its own buttons.
    event->ignore();
    if (mKeys != Keys::None)
        PostLeaveRequest(this);
}

void GuidanceWindow::PostLeaveRequest(GuidanceWindow* window)
{
    // Not inside the event that asked: the question and the stop open and close
    // windows, this one among them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<GuidanceWindow>(window)] {
            if (self && self->isVisible())
                self->LeaveRequested();
        },
        Qt::QueuedConnection);
}

} // namespace guidance
