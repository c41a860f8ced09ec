#pragma once
// The utility's settings dialog: six tab buttons over six pages (General, Room
// Light, Video Card, Certification, Recalibration, Startup), Cancel and OK. Every
// setting control reads its setting when the dialog is built and writes it when
// the dialog closes, unless it was cancelled; the Video Card and Startup tabs are
// never shown, and their controls still read and write. Closing with the title
// bar stores like OK. OK restarts the room-light, certification and
// recalibration monitors.

#include "shared/ui/Window.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class UtilityApp;
namespace qui {
class Canvas;
}

namespace prefsdialog {

// A framed rectangle with rounded corners, drawn behind the controls it frames.
class RoundRectangle : public QWidget {
    Q_OBJECT
public:
    RoundRectangle(QWidget* parent, int cornerWidth, int cornerHeight);
    void setFillColor(const QColor& colour);
    QColor fillColor() const { return mFill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mCornerWidth;
    int mCornerHeight;
    QColor mFill;
};

// A label that answers mouse presses, as the dialog's caption labels do.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // True takes the rest of the click.
    std::function<bool(int x, int y)> mouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The framework's page panel: controls registered on a page show only while it
// is the current page.
class PagePanel : public QWidget {
    Q_OBJECT
public:
    PagePanel(QWidget* parent, int pages);
    void add(QWidget* control, int page);
    void setValue(int page);
    int value() const { return mValue; }
    int pageOf(const QWidget* control) const;
    void moveTo(QWidget* control, int page);

signals:
    void changed();

private:
    void showCurrent();

    std::vector<std::pair<QWidget*, int>> mControls;
    int mPages;
    int mValue = 0;
};

} // namespace prefsdialog

class PreferencesDialog : public qui::Window {
    Q_OBJECT
public:
    PreferencesDialog();
    ~PreferencesDialog() override;

    // Set by Cancel only; the Close handlers write nothing while it is set.
    bool fCancelled = false;

    QPushButton* CancelButton() const { return mCancel; }
    QPushButton* OKButton() const { return mOK; }
    QPushButton* TabButton(int n) const { return mTabs.at(static_cast<std::size_t>(n - 1)); }
    prefsdialog::PagePanel* PagePanel1() const { return mPages; }
    QComboBox* Popup(const char* name) const;
    QRadioButton* StartupDialogs(int index) const { return mStartupDialogs.at(static_cast<std::size_t>(index)); }
    QCheckBox* ShowNotificationsBox() const { return mNotifications; }
    qui::Canvas* Logo() const { return mLogo; }

    void OKButton_Action();
    void CancelButton_Action();

protected:
    void Event_Close() override;
    void Event_Paint(QPainter& painter) override;

private:
    struct PopupControl {
        const char* name;
        const char* key;
        std::span<const std::int64_t> values;
        QComboBox* popup;
        // The monitor restart after the write, or nothing.
        std::function<void(std::int64_t value)> restart;
    };

    void CreateControls();
    void SetKeyboardOrder();
    void OpenControls();
    // The window's open event, run while the dialog is built.
    void OpenWindow();
    void RestartMonitor(std::int64_t value, int which);

    QPushButton* mCancel = nullptr;
    QPushButton* mOK = nullptr;
    std::array<QPushButton*, 6> mTabs{};
    prefsdialog::RoundRectangle* mFrame = nullptr;
    prefsdialog::PagePanel* mPages = nullptr;
    prefsdialog::RoundRectangle* mWell = nullptr;
    std::vector<PopupControl> mPopups;
    std::array<QRadioButton*, 3> mStartupDialogs{};
    QCheckBox* mNotifications = nullptr;
    qui::Canvas* mLogo = nullptr;
    bool mClosed = false;
};

namespace utility {
// The status menu's Preferences command: a new dialog, shown modally until it closes.
void DoPrefs(UtilityApp& app);
} // namespace utility
