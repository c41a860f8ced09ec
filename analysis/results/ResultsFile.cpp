#include "analysis/results/ResultsFile.h"

#include "platform/folders/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <utility>

LoadedResults LoadResultsFile(const QString& path)
{
    LoadedResults result;
    const qfolders::UserFile file = qfolders::readUserFile(path.toStdString(), kMaxResultsFileBytes);
    if (!file.ok()) {
        result.unreadable = QString::fromLatin1(qfolders::userFileStatusText(file.status));
        // The reader tells only that the file could not be read; the system's
        // words ("Permission denied") come from opening it once more.
        QFile again(path);
        if (file.status == qfolders::UserFileStatus::Unreadable && !again.open(QIODevice::ReadOnly))
            result.unreadable = again.errorString();
        result.error = QStringLiteral("The file cannot be opened: %1.").arg(result.unreadable);
        return result;
    }
    QByteArray bytes = QByteArray::fromStdString(file.bytes);
    quello::XmlParseResult parsed = quello::ParseBoundedXml(bytes);
    if (parsed.error != 0) {
        result.error = QStringLiteral("The file is not a results document: %1").arg(parsed.message);
        return result;
    }
    result.bytes = std::move(bytes);
    result.root = std::move(parsed.root);
    return result;
}

std::shared_ptr<QDomDocument> LoadedResults::document() const
{
    if (!ok())
        return nullptr;
    // The bounded parser has refused any document type declaration, so the DOM
    // sees no entity it could expand.
    auto document = std::make_shared<QDomDocument>();
    if (!document->setContent(bytes))
        return nullptr;
    return document;
}

bool WriteChosenFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // A link the user chose stays a link: the writer replaces the file it names.
    std::string reason;
    if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                      qfolders::kKeepMode, &reason))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(reason.c_str());
    return false;
}

QString RefusedOutputFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Not there yet, or a dangling link: a file to be made when the output is written.
    if (::lstat(name.constData(), &st) != 0)
        return UnwritableOutputFile(path);
    // A link is judged by what it names.
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0)
        return UnwritableOutputFile(path);
    const char* what = nullptr;
    if (S_ISFIFO(st.st_mode))
        what = "a named pipe (FIFO)";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        what = "a device";
    else if (S_ISSOCK(st.st_mode))
        what = "a socket";
    if (what != nullptr)
        return QStringLiteral("\"%1\" is %2, not a file. The output can only be written to a file: choose another "
                              "name.")
            .arg(QDir::toNativeSeparators(path), QLatin1String(what));
    return UnwritableOutputFile(path);
}

QString UnwritableOutputFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    std::string target;
    if (!qfolders::linkTarget(QFile::encodeName(path).toStdString(), target))
        return QStringLiteral("\"%1\" cannot be written: %2. Choose another name.")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0)
            return QString(); // a folder is refused by the dialogs themselves
        return QStringLiteral("\"%1\" cannot be written: %2. Choose another name.")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A new file (through a link, the file it names): its folder must take it.
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(target))).absolutePath();
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return QString();
    return QStringLiteral("\"%1\" cannot be made: the folder \"%2\" cannot be written (%3). Choose another folder "
                          "or name.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder),
             QString::fromLocal8Bit(std::strerror(errno)));
}

bool SaveResultsFile(const QDomDocument& document, const QString& path, QString* error)
{
    return WriteChosenFile(path, document.toByteArray(), error);
}

QString SuggestedResultsFileName(QString displayName)
{
    // The nine characters no file name may hold, and control characters (NUL
    // among them). A name made only of them leaves ".xml".
    static const QString kRemoved = QStringLiteral("\\/:*?\"<>|");
    QString cleaned;
    cleaned.reserve(displayName.size());
    for (const QChar c : std::as_const(displayName))
        if (!kRemoved.contains(c) && c.category() != QChar::Other_Control)
            cleaned.append(c);
    return cleaned + QStringLiteral(".xml");
}

QString FreshResultsFileName(const QString& folder, const QString& suggested)
{
    const QDir in(folder);
    const auto taken = [&in](const QString& name) {
        const QFileInfo there(in.filePath(name));
        return there.exists() || there.isSymLink();
    };
    if (folder.isEmpty() || !taken(suggested))
        return suggested;
    const QString extension = QStringLiteral(".xml");
    QString base = suggested;
    if (base.endsWith(extension))
        base.chop(extension.size());
    for (int n = 2;; ++n) {
        const QString number = QString::number(n);
        const QString name = (base.isEmpty() ? number : base + QLatin1Char(' ') + number) + extension;
        if (!taken(name))
            return name;
    }
}

QString ResultsTargetPath(const QString& chosen)
{
    // A leading dot makes a hidden name, not an extension.
    const QString name = QFileInfo(chosen).fileName();
    if (name.isEmpty() || name.indexOf(u'.', 1) >= 0)
        return chosen;
    return chosen + QStringLiteral(".xml");
}

QString RtfTargetPath(const QString& chosen)
{
    if (chosen.right(4).compare(QStringLiteral(".rtf"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".rtf");
}
