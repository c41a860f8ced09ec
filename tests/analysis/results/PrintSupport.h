#pragma once
// Printing in tests: a print job that writes a PDF file, and the text of a PDF as
// pdftotext reads it (pages separated by form feeds).

#include "analysis/results/ReportDialogs.h"

#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

namespace printtest {

class PdfJob : public PrintJob {
public:
    explicit PdfJob(const QString& path, int resolution = 150) : mWriter(path) { mWriter.setResolution(resolution); }
    QPagedPaintDevice& device() override { return mWriter; }

private:
    QPdfWriter mWriter;
};

inline QString pdfText(const QString& path)
{
    QProcess process;
    process.start("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace printtest
