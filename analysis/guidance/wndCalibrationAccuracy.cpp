#include "analysis/guidance/wndCalibrationAccuracy.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/measure/ReferenceData.h"
#include "analysis/measure/TestActions.h"
#include "analysis/measure/TestWindows.h"
#include "analysis/state/TextCatalogue.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kMissingFolder = QStringLiteral("Can't find folder '/Data/Tarsel' ");

} // namespace

wndCalibrationAccuracy::wndCalibrationAccuracy()
    : GuidanceWindow("wndCalibrationAccuracy", Kind::MovableModal, QSize(464, 180), Keys::Window)
{
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 321, 26), Tarsel_Strings1::kSelectFile(), 13});
    mSelectFile = new QComboBox(this);
    mSelectFile->setObjectName(QStringLiteral("mSelectFile"));
    mSelectFile->setGeometry(115, 60, 166, 20);
    Cancel = AddButton({"Cancel", QRect(194, 135, 115, 22), Tarsel_Strings1::kCancel(), false},
                       [this] { Cancel_Action(); });
    SetWayOut(Cancel);
    cmdOKforMeasurement = AddButton({"cmdOKforMeasurement", QRect(321, 135, 116, 22), Tarsel_Strings1::kOK(), true},
                                    [this] { cmdOKforMeasurement_Action(); });
}

QString wndCalibrationAccuracy::ReferenceFolder()
{
    return ReferenceData::ReferenceFolder();
}

bool wndCalibrationAccuracy::ReferenceFiles(const QString& folder, QStringList& names)
{
    return ReferenceData::ListReferenceFiles(folder, names);
}

void wndCalibrationAccuracy::Open()
{
    OpenLook();
    OpenPlacement();
    QStringList names;
    if (!ReferenceFiles(ReferenceFolder(), names)) {
        guidance::MessageBox(kMissingFolder);
        measure::TestWindows& windows = measure::Windows();
        windows.MainSetPage(0);
        windows.MainShow();
        // Nothing can be measured: the full-screen target goes too, as on Cancel.
        windows.TargetHide();
        CloseInstance();
        return;
    }
    mSelectFile->addItems(names);
    if (!names.isEmpty())
        mSelectFile->setCurrentIndex(0);
}

void wndCalibrationAccuracy::cmdOKforMeasurement_Action()
{
    const QString folder = ReferenceFolder();
    if (!QFileInfo(folder).isDir()) {
        // The folder went away while the window was open: nothing can start.
        guidance::MessageBox(kMissingFolder);
        return;
    }
    const QString chosen = mSelectFile->currentText();
    if (chosen.isEmpty()) {
        guidance::MessageBox(QStringLiteral("You should select the file"));
        return;
    }
    const QString file = QDir(folder).filePath(chosen);
    CloseInstance();
    // currentthread 6, a new test in globals.calibrationAccuracy, started; refused
    // while an earlier colour-accuracy worker is still alive.
    measure::StartColorAccuracyTest(file);
}

void wndCalibrationAccuracy::Cancel_Action()
{
    // The tests finished before this one live only in the run's document, which
    // the stop throws away: Cancel asks first, as every other way out of a run
    // does, and No leaves the choice open. Yes stops the run (start page, curves
    // back, target closed).
    const QPointer<wndCalibrationAccuracy> self(this);
    if (!guidance::LeaveTests())
        return;
    if (self)
        CloseInstance();
}
