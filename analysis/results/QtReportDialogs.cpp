#include "analysis/results/ReportDialogs.h"

#include "analysis/shell/App.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

class PrinterJob : public PrintJob {
public:
    explicit PrinterJob(QPrinter& printer) : mPrinter(printer) {}
    QPagedPaintDevice& device() override { return mPrinter; }

private:
    QPrinter& mPrinter;
};

class QtReportDialogs : public ReportDialogs {
public:
    std::optional<QString> chooseSaveFile(const QString& folder, const QString& suggestedName, const QString& typeName,
                                          const QString& extension) override
    {
        const QString filter = QStringLiteral("%1 (*.%2)").arg(typeName, extension);
        const QString start = folder.isEmpty() ? suggestedName : folder + QLatin1Char('/') + suggestedName;
        QFileDialog dialog(QApplication::activeWindow(), QString(), start, filter);
        dialog.setObjectName(QStringLiteral("SaveFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Replacing is asked by the caller, once, with its own answer for Cancel.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString path = dialog.selectedFiles().constFirst();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    bool confirmReplace(const QString& path) override
    {
        QMessageBox question(QMessageBox::Warning, QString(),
                             QStringLiteral("\"%1\" already exists. Do you want to replace it?")
                                 .arg(QFileInfo(path).fileName()),
                             QMessageBox::NoButton, QApplication::activeWindow());
        question.setObjectName(QStringLiteral("ReplaceFileAlert"));
        question.setInformativeText(
            QStringLiteral("A file with the same name already exists in \"%1\". Replacing it will overwrite its contents.")
                .arg(QFileInfo(path).absolutePath()));
        QPushButton* replace = question.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
        replace->setObjectName(QStringLiteral("ReplaceButton"));
        QPushButton* cancel = question.addButton(QMessageBox::Cancel);
        cancel->setObjectName(QStringLiteral("CancelButton"));
        // Nothing is lost by a stray Return.
        question.setDefaultButton(cancel);
        question.setEscapeButton(cancel);
        question.exec();
        return question.clickedButton() == replace;
    }

    void showMessage(const QString& text) override
    {
        QMessageBox::information(QApplication::activeWindow(), QString(), text);
    }

    // The page setup is the application's, the one File > Page Setup... shows, so
    // that the paper chosen there is the paper printed on.
    bool pageSetup() override { return App::DoPageSetup(true); }

    std::unique_ptr<PrintJob> printerDialog() override
    {
        QPageLayout* setup = App::getPrinter();
        if (setup)
            printer().setPageLayout(*setup);
        QPrintDialog dialog(&printer(), nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        // A paper changed in the printer dialog is kept as the run's page setup.
        if (setup)
            *setup = printer().pageLayout();
        auto job = std::make_unique<PrinterJob>(printer());
        if (printer().printRange() == QPrinter::PageRange) {
            job->firstPage = printer().fromPage();
            job->lastPage = printer().toPage();
        }
        return job;
    }

private:
    // The printer settings are kept for the whole run, so that the next print
    // offers what the user confirmed in the last one.
    static QPrinter& printer()
    {
        static QPrinter* kept = [] {
            auto* made = new QPrinter(QPrinter::HighResolution);
            made->setFullPage(true);
            return made;
        }();
        return *kept;
    }
};

} // namespace

std::unique_ptr<ReportDialogs> MakeQtReportDialogs()
{
    return std::make_unique<QtReportDialogs>();
}
