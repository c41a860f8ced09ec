#include "analysis/results/ReportDialogs.h"

#include "analysis/results/ResultsFile.h"
#include "analysis/shell/App.h"
#include "platform/folders/Folders.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PrinterJob : public PrintJob {
public:
    PrinterJob(QPrinter& printer, std::function<void()> renew) : mPrinter(printer), mRenew(std::move(renew)) {}
    QPagedPaintDevice& device() override { return mPrinter; }
    // A print engine that failed keeps refusing what it is given; the settings
    // go on in a fresh printer.
    void abandon() override { mRenew(); }

private:
    QPrinter& mPrinter;
    std::function<void()> mRenew;
};

// Printing to a file: the PDF is made in memory on a writer of its own and
// replaces the file only when it is whole, so that a failed print leaves the old
// file as it was and no partial file, and the kept printer is never drawn on.
class PdfFileJob : public PrintJob {
public:
    PdfFileJob(const QPrinter& settings, QString target) : mTarget(std::move(target))
    {
        mBuffer.open(QIODevice::WriteOnly);
        mWriter = std::make_unique<QPdfWriter>(&mBuffer);
        mWriter->setResolution(settings.resolution());
        mWriter->setTitle(settings.docName());
        mWriter->setCreator(settings.creator());
        mWriter->setPdfVersion(settings.pdfVersion());
        mWriter->setPageLayout(settings.pageLayout());
    }
    QPagedPaintDevice& device() override { return *mWriter; }
    bool finish(QString* error) override
    {
        mWriter.reset();
        QString reason;
        if (WriteChosenFile(mTarget, mBuffer.data(), &reason))
            return true;
        // The writer's reason may name only the folder (no temporary file there).
        if (error)
            *error = QStringLiteral("\"%1\" could not be written (%2)").arg(QDir::toNativeSeparators(mTarget), reason);
        return false;
    }

private:
    QString mTarget;
    QBuffer mBuffer;
    std::unique_ptr<QPdfWriter> mWriter;
};

// A link to a file not made yet, as the user chose it for the output. The
// toolkit's check of the output file opens it through the link (making an empty
// file there) and, as the file did not exist, removes the name it opened: the
// link. Restore puts the link back as it was and takes the empty file away, so
// that the output is written where the link points, the link kept.
class DanglingLink {
public:
    static DanglingLink At(const QString& path)
    {
        DanglingLink link;
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (path.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode) ||
            ::stat(name.constData(), &st) == 0)
            return link;
        std::string target;
        if (!qfolders::linkTarget(name.toStdString(), target))
            return link;
        std::vector<char> text(4096);
        const ssize_t n = ::readlink(name.constData(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size())
            return link;
        link.mPath = name.toStdString();
        link.mText.assign(text.data(), static_cast<std::size_t>(n));
        link.mTarget = target;
        return link;
    }
    void Restore() const
    {
        if (mPath.empty())
            return;
        struct stat st {};
        if (::lstat(mPath.c_str(), &st) == 0)
            return; // the toolkit left it, or the user made something else there
        if (::symlink(mText.c_str(), mPath.c_str()) != 0)
            return;
        if (::lstat(mTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(mTarget.c_str());
    }

private:
    std::string mPath;
    std::string mText;
    std::string mTarget;
};

// The toolkit's print dialog checks the output file it is given by opening it
// for appending, which never returns for a FIFO nothing reads: the whole program
// would stop. Its Print button asks here first: a FIFO, a device or a socket is
// refused in words, from lstat and stat alone, and the dialog stays open for
// another name; anything else goes on to the toolkit's own checks (a folder, a
// file that cannot be written, the question before an existing file is replaced).
void GuardOutputFile(QPrintDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (buttons == nullptr || field == nullptr || dialog.metaObject()->indexOfSlot("_q_checkFields()") < 0)
        return;
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields())))
        return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, field] {
        if (!field->isEnabled()) {
            QMetaObject::invokeMethod(&dialog, "_q_checkFields");
            return;
        }
        const QString refused = RefusedOutputFile(field->text());
        if (!refused.isEmpty()) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), refused);
            field->setFocus();
            return;
        }
        const DanglingLink link = DanglingLink::At(field->text());
        QMetaObject::invokeMethod(&dialog, "_q_checkFields", Qt::DirectConnection);
        link.Restore();
    });
}

// A button of a question box, named as the program's tests and screen readers find it.
QPushButton* addNamedButton(QMessageBox& box, QMessageBox::StandardButton kind, const QString& name)
{
    QPushButton* button = box.addButton(kind);
    button->setObjectName(name);
    return button;
}

QPushButton* addNamedButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role, const QString& name)
{
    QPushButton* button = box.addButton(text, role);
    button->setObjectName(name);
    return button;
}

class QtReportDialogs : public ReportDialogs {
public:
    void setOwner(QWidget* window) override { mOwner = window; }

    std::optional<QString> chooseSaveFile(const QString& folder, const QString& suggestedName, const QString& typeName,
                                          const QString& extension) override
    {
        const QString filter = QStringLiteral("%1 (*.%2)").arg(typeName, extension);
        const QString start = folder.isEmpty() ? suggestedName : folder + QLatin1Char('/') + suggestedName;
        QFileDialog dialog(owner(), QString(), start, filter);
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
                             QMessageBox::NoButton, owner());
        question.setObjectName(QStringLiteral("ReplaceFileAlert"));
        question.setInformativeText(
            QStringLiteral("A file with the same name already exists in \"%1\". Replacing it will overwrite its contents.")
                .arg(QFileInfo(path).absolutePath()));
        QPushButton* replace = addNamedButton(question, QStringLiteral("Replace"), QMessageBox::AcceptRole,
                                              QStringLiteral("ReplaceButton"));
        QPushButton* cancel = addNamedButton(question, QMessageBox::Cancel, QStringLiteral("CancelButton"));
        // Nothing is lost by a stray Return.
        question.setDefaultButton(cancel);
        question.setEscapeButton(cancel);
        question.exec();
        return question.clickedButton() == replace;
    }

    void showMessage(const QString& text) override
    {
        QMessageBox::information(owner(), QString(), text);
    }

    UnsavedRun askUnsavedRun() override
    {
        QMessageBox question(QMessageBox::Warning, QString(),
                             QStringLiteral("Do you want to save the results of this run?"), QMessageBox::NoButton,
                             owner());
        question.setObjectName(QStringLiteral("UnsavedRunAlert"));
        question.setInformativeText(
            QStringLiteral("The results have not been saved. They are lost if the report is closed without them."));
        QPushButton* save = addNamedButton(question, QMessageBox::Save, QStringLiteral("SaveButton"));
        QPushButton* discard = addNamedButton(question, QStringLiteral("Close Without Saving"),
                                              QMessageBox::DestructiveRole, QStringLiteral("DiscardButton"));
        QPushButton* cancel = addNamedButton(question, QMessageBox::Cancel, QStringLiteral("CancelButton"));
        question.setDefaultButton(save);
        question.setEscapeButton(cancel);
        question.exec();
        if (question.clickedButton() == save)
            return UnsavedRun::Save;
        return question.clickedButton() == discard ? UnsavedRun::Discard : UnsavedRun::Stay;
    }

    // The page setup is the application's, the one File > Page Setup... shows, so
    // that the paper chosen there is the paper printed on.
    bool pageSetup() override { return App::DoPageSetup(true); }

    std::unique_ptr<PrintJob> printerDialog() override
    {
        // The dialog starts from the run's page setup; the report is printed on
        // that paper (the report window applies it to the job again).
        if (const QPageLayout* setup = App::getPrinter())
            printer().setPageLayout(*setup);
        QPrintDialog dialog(&printer(), nullptr);
        GuardOutputFile(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        std::unique_ptr<PrintJob> job;
        if (printer().outputFormat() == QPrinter::PdfFormat && !printer().outputFileName().isEmpty())
            job = MakePdfFileJob(printer(), printer().outputFileName());
        else
            job = std::make_unique<PrinterJob>(printer(), [] { renewPrinter(); });
        if (printer().printRange() == QPrinter::PageRange) {
            job->firstPage = printer().fromPage();
            job->lastPage = printer().toPage();
        }
        return job;
    }

private:
    // A dialog without a parent is placed by the manager as it places any new
    // window (metacity: beside the windows already there, at the screen's edge):
    // the report it was opened from is its parent, also while the manager has not
    // yet made the report active, as at the end of a run.
    QWidget* owner() const { return mOwner != nullptr ? mOwner.data() : QApplication::activeWindow(); }

    QPointer<QWidget> mOwner;

    // The printer settings are kept for the whole run, so that the next print
    // offers what the user confirmed in the last one.
    // Never deleted at exit: a printer outliving the application would be torn
    // down after the platform it belongs to.
    static QPrinter*& kept()
    {
        static QPrinter* printer = nullptr;
        return printer;
    }
    static QPrinter& printer()
    {
        QPrinter*& made = kept();
        if (!made) {
            made = new QPrinter(QPrinter::HighResolution);
            made->setFullPage(true);
        }
        return *made;
    }
    // The same settings in a new printer, in place of one whose print failed.
    static void renewPrinter()
    {
        QPrinter* old = &printer();
        auto* fresh = new QPrinter(QPrinter::HighResolution);
        fresh->setFullPage(true);
        fresh->setOutputFormat(old->outputFormat());
        fresh->setOutputFileName(old->outputFileName());
        if (old->outputFormat() == QPrinter::NativeFormat)
            fresh->setPrinterName(old->printerName());
        fresh->setPageLayout(old->pageLayout());
        fresh->setCopyCount(old->copyCount());
        fresh->setCollateCopies(old->collateCopies());
        fresh->setDuplex(old->duplex());
        fresh->setColorMode(old->colorMode());
        fresh->setDocName(old->docName());
        kept() = fresh;
        delete old;
    }
};

} // namespace

std::unique_ptr<PrintJob> MakePdfFileJob(const QPrinter& settings, const QString& target)
{
    return std::make_unique<PdfFileJob>(settings, target);
}

std::unique_ptr<ReportDialogs> MakeQtReportDialogs()
{
    return std::make_unique<QtReportDialogs>();
}
