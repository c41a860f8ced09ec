#pragma once
// Every (re)fill of the report: the results document is read into a
// ResultsTree, its "Version" picks the Version 2 readers or the legacy Version 1
// reader, and the readers hand each section's values to the section builders in
// a fixed order. Sections whose test the document lacks show "Test was not
// performed."; the rating section is built every time.

#include "analysis/results/ReportContent.h"
#include "analysis/results/ReportSections.h"
#include "analysis/results/ResultsTree.h"

#include <functional>
#include <stdexcept>

// The eight flags of a fill, in the order the callers pass them.
struct FillFlags {
    bool reselect = true;
    bool gamut = true;
    bool tone = true;
    bool uniformity = true;
    bool contrast = true;
    bool osd = true;
    bool accuracy = true;
    bool rating = true;

    static FillFlags all() { return FillFlags{}; }
    // A gamut reference check box: gamut, colour accuracy and rating.
    static FillFlags gamutReference() { return {false, true, false, false, false, false, true, true}; }
    // A gamma reference check box: tone, colour accuracy and rating.
    static FillFlags toneReference() { return {false, false, true, false, false, false, true, true}; }
};

// A results document whose entries have a shape the readers cannot take (a
// "meas" entry that holds a text where a level belongs).
class ResultsShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a fill asks of the window that shows the report.
struct ReportFillHooks {
    // Selects a tab (0 to 6); raises the tab bar's change event every time.
    std::function<void(int)> selectTab;
    // true: the wait cursor; false: back to the standard pointer.
    std::function<void(bool)> busy;
    // Lets the event loop run between the steps of a long loop.
    std::function<void()> yield;
};

class ReportFill {
public:
    ReportFill(ReportContent& content, ReportSections& sections, ReportFillHooks hooks = {});

    // Fills from the document's root element.
    void FillAll(const quello::XmlNode& root, FillFlags flags);

    void FillAll_V2(const ResultsTree& tree, FillFlags flags);
    void FillAll_V1(const quello::XmlNode& root, FillFlags flags);

    // The Version 2 section readers; each takes the whole tree.
    void FillAllGamut(const ResultsTree& tree);
    void FillAllTone(const ResultsTree& tree);
    void FillAllContrast(const ResultsTree& tree);
    void FillAllOSD(const ResultsTree& tree);
    void FillAllUniformity(const ResultsTree& tree, bool colour);
    void FillAllColorAccuracy(const ResultsTree& tree);

private:
    // Steps shared by both readers before the sections are built: the flagged
    // sections and the combined document emptied, the display name taken.
    void beginFill(FillFlags flags, const QString& displayName);
    // Steps shared by both readers after the sections are built; present[n] tells
    // whether section n was met.
    void endFill(FillFlags flags, int firstTab, const bool (&present)[kReportSectionCount]);
    void yield();

    ReportContent& mContent;
    ReportSections& mSections;
    ReportFillHooks mHooks;
};

// "Contains" as the readers match repeated names: anywhere, without regard to case.
bool KeyContains(const QString& key, const QString& word);
