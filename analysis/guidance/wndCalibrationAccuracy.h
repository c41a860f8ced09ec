#pragma once
// Starts the colour-accuracy test: lists the reference data sets of the program's
// data folder; OK starts the test with the chosen one. Cancel (and a close or
// Escape) asks whether to stop the tests: Yes ends the run on the main window's
// start page, No leaves the choice open.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QComboBox;
class QLabel;
class QPushButton;

class wndCalibrationAccuracy final : public guidance::GuidanceWindow,
                                     public guidance::Implicit<wndCalibrationAccuracy> {
public:
    wndCalibrationAccuracy();
    void Open();

    QLabel* StaticText1 = nullptr;
    QComboBox* mSelectFile = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* cmdOKforMeasurement = nullptr;

    void cmdOKforMeasurement_Action();
    void Cancel_Action();

    // The names of a folder's items whose last four characters are ".txt" in any
    // letter case, in the listing's order; false when the folder is missing.
    static bool ReferenceFiles(const QString& folder, QStringList& names);
    // The reference folder: "Tarsel" in the program's data folder.
    static QString ReferenceFolder();
};
