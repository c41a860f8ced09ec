#pragma once
// The window that shows an error the calibration or sensor plug-in reported:
// the message, the source file's name and line, and the error number in decimal
// and hexadecimal. A report never ends the utility; the reporting call returns
// after OK (or Return), or when the settings' time for boxes to close by
// themselves ("DismissDialogs") has passed. Escape closes nothing.

#include "shared/ui/Window.h"

#include <QStringList>

#include <cstdint>

class QLabel;
class QPushButton;
namespace qui {
class Canvas;
}

class DisplayErrorDial : public qui::Window {
    Q_OBJECT
public:
    DisplayErrorDial();

    QLabel* msg() const { return mMsg; }
    QLabel* where() const { return mWhere; }
    QLabel* what() const { return mWhat; }
    qui::Canvas* Canvas1() const { return mCanvas; }
    QPushButton* PB_OK1() const { return mOK; }
    QPushButton* PB_HELP() const { return mHelp; }

    void GetStack(QStringList&, QStringList&) {}
    QString SendErrorReport() { return QString(); }

    std::int64_t mErrorCode = 0;
    bool mReportSent = false;

protected:
    void Event_Paint(QPainter& painter) override;
    void enterEvent(QEvent* event) override;

private:
    void OpenWindow();

    QLabel* mMsg = nullptr;
    QLabel* mWhere = nullptr;
    QLabel* mWhat = nullptr;
    qui::Canvas* mCanvas = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mHelp = nullptr;
};

namespace Utils {

// Shows a plug-in's error and returns when the window has been closed. fatal and
// infoID are accepted and not used: the utility goes on after any report.
void DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line, bool fatal,
                  std::int64_t infoID);

// The window's message: the plug-in's, or where it holds no words, words that say
// what reported the error, followed by what the plug-in gave.
QString ErrorMessageText(const QString& message);

// The texts of the window's second and third lines for an error number and source path.
QString ErrorWhereText(std::int64_t err, const QString& file, const QString& line);
QString ErrorWhatText(std::int64_t err);

} // namespace Utils
