#pragma once
// The About window: the program's name and version in the title bar over the
// splash picture, the maker's copyright line and a technology notice. A new
// window per opening; a click anywhere closes it, and so do Escape, Return, Enter
// and Space: it takes the keyboard as it comes up.

#include "shared/ui/Window.h"

class QLabel;

class About : public qui::Window {
    Q_OBJECT
public:
    About();

    QLabel* MBS_Version() const { return mVersion; }
    QLabel* m_Name() const { return mName; }
    QLabel* m_Copyright() const { return mCopyright; }
    QLabel* m_LSTAR() const { return mLSTAR; }

    // The splash picture QuelloSplash, drawn once and kept.
    static QPixmap splashPicture();

protected:
    void Event_Open() override;
    bool Event_MouseDown(int x, int y) override;
    bool Event_KeyDown(const QString& key) override;
    void showEvent(QShowEvent* event) override;
    void Event_Paint(QPainter& g) override;

private:
    QLabel* mVersion;
    QLabel* mCopyright;
    QLabel* mLSTAR;
    QLabel* mName;
    QPixmap mBackdrop;
};

namespace DialogStrings {
QString IDS_Splash_Copyright(const QString& language = QString());
QString IDS_Splash_LSTAR(const QString& language = QString());
} // namespace DialogStrings
