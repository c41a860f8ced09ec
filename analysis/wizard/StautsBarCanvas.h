#pragma once
// The step bar at the left of the main window: a column of wizard steps, each a
// picture for its state and a caption.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

// One step of the bar.
class StatusBar {
public:
    QString Caption;
    int CaptionOffsetX = 0;
    int CaptionOffsetY = 0;
    bool FontBold = false;
    QString FontName;
    int FontSize = 0;
    QColor ForeColor = QColor(0, 0, 0);
    QColor ForeColorCurrent = QColor(0, 0, 0);
    // 0 not yet done, 1 current, 2 completed, 3 plain line, 4 plain current line.
    int ProgressBarState = 0;
    bool visible = false;
};

class StautsBarCanvas final : public QWidget {
public:
    explicit StautsBarCanvas(QWidget* parent = nullptr);

    bool CondenseText = false;
    QPixmap PictureComplete() const { return mPictureComplete; }
    QPixmap PictureCurrent() const { return mPictureCurrent; }
    QPixmap PictureIncomplete() const { return mPictureIncomplete; }
    void SetPictureComplete(const QPixmap& p);
    void SetPictureCurrent(const QPixmap& p);
    void SetPictureIncomplete(const QPixmap& p);
    int ProgressBarState() const { return mProgressBarState; }
    void SetProgressBarState(int state);

    // Stores each step under its lower-cased caption (a step with a stored key
    // replaces the stored one) and repaints at once.
    void AddStatusBars(const std::vector<std::shared_ptr<StatusBar>>& steps);
    // Removes every step; no repaint.
    void Clear();
    bool OverMe(int x, int y) const;

    const std::vector<std::pair<QString, std::shared_ptr<StatusBar>>>& Steps() const { return marrStatusBar; }

    // Where each visible step is drawn: picture position (none for states 3 and
    // 4) and caption position (x, baseline), in paint order.
    struct StepPlace {
        QString caption;
        bool hasPicture = false;
        QPoint picture;
        QPoint caption_at;
    };
    std::vector<StepPlace> Layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<StepPlace> LayOut(QPainter* painter) const;

    std::vector<std::pair<QString, std::shared_ptr<StatusBar>>> marrStatusBar;
    QPixmap mPictureComplete;
    QPixmap mPictureCurrent;
    QPixmap mPictureIncomplete;
    int mProgressBarState = 0;
};

// The program's three step pictures, drawn once and kept.
const QPixmap& ProgressBarCompletedTask();
const QPixmap& ProgressBarCurrentTask();
const QPixmap& ProgressBarIncompleteTask();
