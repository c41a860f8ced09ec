#pragma once
// The report's zoom panel: three icon buttons side by side (zoom in, zoom out,
// actual size) of which exactly one is down after every press. The panel keeps no
// zoom factor; its owner reads ZoomValue and handles ValueChanged.

#include <QWidget>

#include <functional>

class QToolButton;

class ZoomPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZoomPanel(QWidget* parent = nullptr);

    // 1 zoom in, 2 zoom out, 0 actual size (also when no button is down).
    int ZoomValue() const;
    // Raised after every press with the pressed button's mode; optional.
    std::function<void(int mode)> ValueChanged;

    QToolButton* btnZoomIn() const { return mIn; }
    QToolButton* btnZoomNone() const { return mNone; }
    QToolButton* btnZoomOut() const { return mOut; }

    void btnZoomIn_Action();
    void btnZoomNone_Action();
    void btnZoomOut_Action();

    // The button faces "MagPlus.png", "MagActual.png" and "MagMinus.png", made once
    // and shared by every panel.
    static QPixmap picture(const char* name);

private:
    void press(QToolButton* first, QToolButton* second, QToolButton* pressed, int mode);

    QToolButton* mIn;
    QToolButton* mNone;
    QToolButton* mOut;
};
