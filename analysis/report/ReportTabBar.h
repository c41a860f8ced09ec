#pragma once
// The report's tab bar: tab captions given as one text joined by ",", the
// selected index as TabValue, and the bar's colours. Setting TabValue raises
// ValueChanged every time, even when the index does not change; so does a
// click on a tab, and a key that chooses a tab (the arrows, Home and End while
// the bar has the keyboard focus, which Tab gives it).

#include <QColor>
#include <QTabBar>

class ReportTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ReportTabBar(QWidget* parent = nullptr);

    void setTabNames(const QString& joined);
    QString TabNames() const;
    // The selected index; 0 while the bar has no tabs, as a new bar stands.
    int TabValue() const { return count() > 0 ? currentIndex() : mEmptyValue; }
    void setTabValue(int value);
    // The caption at index; empty when there is no such tab.
    QString TabName(int index) const;
    // The tab `step` places on, round from the last to the first and back, as
    // Ctrl+Tab and Ctrl+Shift+Tab go.
    void stepTabValue(int step);

    QColor Color_BG = QColor(0x29, 0x29, 0x29);
    QColor Color_Border = QColor(0x20, 0x20, 0x20);
    QColor Color_Tab_Active = QColor(0x7B, 0xBB, 0xFB);
    QColor Color_Tab_Border_Active = QColor(0x13, 0x1C, 0x7A);
    QColor Color_Tab_Inactive = QColor(0xE4, 0xE4, 0xE4);
    QColor Color_Tab_Border_Inactive = QColor(0x73, 0x73, 0x73);
    QColor Color_Text_Active = QColor(0, 0, 0);
    QColor Color_Text_Inactive = QColor(0, 0, 0);
    int barRadius = 5;
    int tabRadius = 7;

signals:
    void ValueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The wheel does not change the selection: only a click or TabValue does.
    void wheelEvent(QWheelEvent* event) override;

private:
    bool mSettingNames = false;
    int mEmptyValue = 0; // TabValue while there are no tabs
};
