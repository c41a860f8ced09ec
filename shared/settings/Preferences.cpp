#include "shared/settings/Preferences.h"

#include "platform/folders/Folders.h"
#include "shared/settings/ApplicationName.h"
#include "shared/settings/MessageHook.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"
#include "shared/settings/PreferencesFiles.h"
#include "shared/settings/PreferencesUtils.h"

#include <QDomDocument>
#include <QFileDevice>
#include <QFileInfo>
#include <QTextCodec>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

std::function<QString()>& WriterNameSource()
{
    static std::function<QString()> source;
    return source;
}

std::mutex& WriterNameMutex()
{
    static std::mutex m;
    return m;
}

void Report(const QString& operation, const QStringList& lines)
{
    QString text = operation + QLatin1Char('\n');
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    quello::ShowMessage(text.toStdString());
}

// The settings files found unreadable and already said so in this run, each with
// what was found there. Timers read the utility's file every few seconds: a file
// that stays broken (say, on a full disk that keeps the store from replacing it)
// is said once; it is said again when it breaks anew, after it was read or
// written whole, or with other bytes.
std::mutex& SaidMutex()
{
    static std::mutex m;
    return m;
}

std::map<QString, std::string>& UnreadableFiles()
{
    static std::map<QString, std::string> files;
    return files;
}

// True when what was found at the path is not what was last said of it; from
// then on it is.
template <typename Found>
bool NotSaidYet(std::map<QString, Found>& said, const QString& path, const Found& found)
{
    std::lock_guard lock(SaidMutex());
    auto [at, added] = said.try_emplace(path, found);
    if (added)
        return true;
    if (at->second == found)
        return false;
    at->second = found;
    return true;
}

bool NewlyUnreadable(const QString& path, const std::string& found)
{
    return NotSaidYet(UnreadableFiles(), path, found);
}

void FileIsWhole(const QString& path)
{
    std::lock_guard lock(SaidMutex());
    UnreadableFiles().erase(path);
}

// The same goes for a write: the bytes that could not be written to each file,
// said once. The settings dialog's OK runs a setter for every control, and on a
// full disk each would fail alike; a write of other bytes, or after a write went
// through, is said again.
std::map<QString, QByteArray>& UnwrittenFiles()
{
    static std::map<QString, QByteArray> files;
    return files;
}

bool NewlyUnwritten(const QString& path, const QByteArray& bytes)
{
    return NotSaidYet(UnwrittenFiles(), path, bytes);
}

// A file the user made read-only is said once, whatever the store would have
// written to it: every change of a setting meets it again. It is said again once it
// was written after the user allowed that again.
std::map<QString, bool>& ReadOnlyFiles()
{
    static std::map<QString, bool> files;
    return files;
}

bool NewlyReadOnly(const QString& path)
{
    return NotSaidYet(ReadOnlyFiles(), path, true);
}

void FileIsWritten(const QString& path)
{
    std::lock_guard lock(SaidMutex());
    UnwrittenFiles().erase(path);
    UnreadableFiles().erase(path);
    ReadOnlyFiles().erase(path);
}

bool IsWhiteSpace(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Plain ASCII names, as every key the programs themselves use: always an XML
// name, no reader needed. Names starting "xml" are left to the reader.
bool IsPlainXmlName(const QString& name)
{
    if (name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (IsPlainXmlName(name))
        return true;
    // Every write checks every key, and setting up a reader costs far more than
    // reading one short element: each thread keeps one and starts it afresh.
    thread_local QXmlStreamReader probe;
    probe.clear();
    probe.setNamespaceProcessing(false);
    probe.addData(QLatin1Char('<') + name + QStringLiteral("/>"));
    bool sameName = false;
    while (!probe.atEnd()) {
        if (probe.readNext() == QXmlStreamReader::StartElement)
            sameName = probe.qualifiedName() == name && probe.attributes().isEmpty();
    }
    return sameName && !probe.hasError();
}

// The characters XML 1.0 allows in text.
bool IsXmlText(const QString& text)
{
    // Nearly every value lies in the basic plane without surrogates: no need
    // to convert it to code points first.
    bool plain = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c.isSurrogate() || !(u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xFFFD)))
            plain = false;
    }
    if (plain)
        return true;
    const QVector<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

// A reader of its own for every document. One reader kept per thread and
// cleared between documents made the fuzzer find a read past a buffer inside
// the DOM built on it, after a long run of earlier documents: the reader's
// reset is not to be trusted with state from the last document.
void Prepare(QXmlStreamReader& reader)
{
    reader.setNamespaceProcessing(false);
}

// The deepest nesting of elements in content, counted along its tags: start
// tags (skipping quoted attribute values) open a level unless they end in "/>",
// end tags close one, and processing instructions are passed over. The count is
// exact for as much of the content as is well formed and can only be larger
// after the first fault, where a parser stops. -1 when the content holds
// comments, sections or a document type ("<!"), whose text the count cannot
// tell from markup, or when its bytes may not be its characters (a NUL byte, a
// UTF-16 byte-order mark, or a declared encoding other than UTF-8, ASCII or
// Latin-1).
int TagNestingDepth(const QByteArray& content)
{
    if (content.contains('\0') || content.startsWith("\xFE\xFF") || content.startsWith("\xFF\xFE"))
        return -1;
    const int bom = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (content.mid(bom, 5) == "<?xml") {
        const int close = content.indexOf("?>", bom);
        if (close < 0)
            return -1;
        static const QRegularExpression declared(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QRegularExpressionMatch match =
            declared.match(QString::fromLatin1(content.mid(bom, close - bom)));
        if (match.hasMatch()) {
            static const QStringList simple{QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                            QStringLiteral("us-ascii"), QStringLiteral("ascii"),
                                            QStringLiteral("iso-8859-1"), QStringLiteral("latin1")};
            if (!simple.contains(match.captured(1).trimmed(), Qt::CaseInsensitive))
                return -1;
        }
    }
    const char* p = content.constData();
    const char* const end = p + content.size();
    int depth = 0;
    int deepest = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        ++p;
        if (p == end)
            break;
        if (*p == '!')
            return -1;
        if (*p == '?') {
            // To the "?>" that ends the instruction.
            const char* close = p + 1;
            while (close + 1 < end && !(close[0] == '?' && close[1] == '>'))
                ++close;
            if (close + 1 >= end)
                break;
            p = close + 2;
            continue;
        }
        const bool closing = *p == '/';
        char quote = 0;
        char previous = 0;
        while (p < end && (quote != 0 || *p != '>')) {
            if (quote != 0 && *p == quote)
                quote = 0;
            else if (quote == 0 && !closing && (*p == '"' || *p == '\''))
                quote = *p;
            previous = *p;
            ++p;
        }
        if (closing)
            --depth;
        else if (previous != '/' || p == end)
            deepest = std::max(deepest, ++depth);
        if (p == end)
            break;
        ++p;
    }
    return deepest;
}

// True when elements nest deeper than limit, read as a stream so that the
// check itself needs no stack per level.
bool NestingDepthExceeds(const QByteArray& content, int limit)
{
    // The count along the tags is never below the depth a parser reaches, so
    // when it stays within the limit the file need not be read twice. Files it
    // cannot count, or that it finds deeper, are read the long way.
    const int counted = TagNestingDepth(content);
    if (counted >= 0 && counted <= limit)
        return false;
    QXmlStreamReader reader(content);
    Prepare(reader);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limit)
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// Text as the DOM writes it into a file: markup characters as references, a
// ">" only after "]]", and the characters the encoder cannot take as numeric
// references. In an attribute value quotes, tabs and line ends are references
// too; in element text only a carriage return is.
void AppendEscaped(QString& out, const QString& text, bool attribute)
{
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    const auto reference = [&out](ushort c) {
        out += QLatin1String("&#x") + QString::number(c, 16) + QLatin1Char(';');
    };
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const int n = out.size();
        if (u == '<')
            out += QLatin1String("&lt;");
        else if (attribute && u == '"')
            out += QLatin1String("&quot;");
        else if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '>' && n >= 2 && out.at(n - 1) == QLatin1Char(']') && out.at(n - 2) == QLatin1Char(']'))
            out += QLatin1String("&gt;");
        else if (attribute && (u == 0xA || u == 0xD || u == 0x9))
            reference(u);
        else if (!attribute && u == 0xD)
            out += QLatin1String("&#xd;");
        else if (c.isSurrogate() && !utf8->canEncode(c))
            reference(u);
        else
            out += c;
    }
}

// The DOM writes whatever it is given; an entry that XML cannot hold is reported
// (once per write) and left out, so that the file stays readable and keeps every
// other entry.
bool Writable(const QString& key, const QString& value, int where, bool& reported)
{
    if (IsXmlName(key) && IsXmlText(value))
        return true;
    if (!reported)
        Report(QStringLiteral("Preferences.WriteFields"),
               {QStringLiteral("err=%1").arg(1), QStringLiteral("what="), QStringLiteral("where=%1").arg(where)});
    reported = true;
    return false;
}

} // namespace

QString Preferences::Dictionary::Value(const QString& key) const
{
    const auto it = mIndex.constFind(key);
    return it == mIndex.constEnd() ? QString() : mEntries[*it].second;
}

void Preferences::Dictionary::Set(const QString& key, const QString& value)
{
    const auto it = mIndex.constFind(key);
    if (it != mIndex.constEnd()) {
        mEntries[*it].second = value;
        return;
    }
    mIndex.insert(key, static_cast<int>(mEntries.size()));
    mEntries.push_back({key, value});
}

Preferences::Preferences(const QString& company, const QString& application, const QString& fileName)
    : Preferences(company, application, fileName, DeferLoad{})
{
    Load();
}

Preferences::Preferences(const QString& company, const QString& application, const QString& fileName, DeferLoad)
    : mApplicationName(application), mCompanyName(company), mFileName(fileName)
{
}

Preferences::~Preferences() = default;

void Preferences::Load()
{
    SetDefaultValues();
    ReadFile();
    WriteFile();
}

void Preferences::SetWriterNameSource(std::function<QString()> source)
{
    std::lock_guard lock(WriterNameMutex());
    WriterNameSource() = std::move(source);
}

QString Preferences::WriterName()
{
    std::function<QString()> source;
    {
        std::lock_guard lock(WriterNameMutex());
        source = WriterNameSource();
    }
    if (source)
        return source();
    return quello::NameWithoutExtension(quello::ExecutableDisplayName());
}

QString Preferences::FilePath() const
{
    return PreferencesUtils::GetFolderItemForPreferencesFile(mCompanyName, mApplicationName, mFileName);
}

QStringList Preferences::Keys() const
{
    QStringList keys;
    for (const auto& entry : mDB.Entries())
        keys << entry.first;
    return keys;
}

QString Preferences::GetValue(const QString& key)
{
    ReadFile();
    return mDB.Value(key);
}

bool Preferences::GetValueBoolean(const QString& key)
{
    return GetValue(key).toLower() == QStringLiteral("true");
}

std::int64_t Preferences::GetValueInteger(const QString& key)
{
    return quello::TruncToInt<std::int64_t>(quello::LeadingNumberOrZero(GetValue(key).toStdString()));
}

double Preferences::GetValueDouble(const QString& key)
{
    return quello::LeadingNumberOrZero(GetValue(key).toStdString());
}

void Preferences::SetValue(const QString& key, bool value)
{
    SetValue(key, value ? QStringLiteral("True") : QStringLiteral("False"), true);
}

void Preferences::SetInteger(const QString& key, std::int64_t value)
{
    SetValue(key, QString::number(static_cast<qlonglong>(value)), true);
}

void Preferences::SetValue(const QString& key, double value)
{
    SetValue(key, QString::fromStdString(quello::FormatShortest(value)), true);
}

void Preferences::SetValue(const QString& key, const QString& value, bool write)
{
    if (write)
        ReadFile();
    mDB.Set(key, value);
    if (write)
        WriteFile();
}

void Preferences::SetDefaultValues() {}

void Preferences::ReadFile()
{
    const QString path = FilePath(); // step 0
    // Without a settings folder (the user was told) the values live in memory.
    if (path.isEmpty())
        return;
    constexpr int kParseStep = 4;
    std::string found;
    QString kept;
    // The store's own lines, then the file and the reason in words: the box is all
    // a desktop user sees of it, and its codes tell them nothing.
    const auto fail = [&](long long error, const QString& what, const QString& reason) {
        if (!NewlyUnreadable(path, found))
            return;
        Report(QStringLiteral("Preferences.ReadPrefs"),
               {QStringLiteral("err=%1").arg(error), QStringLiteral("what=") + what,
                QStringLiteral("where=%1").arg(kParseStep),
                QStringLiteral("name=%1").arg(QFileInfo(path).fileName()),
                QStringLiteral("The settings file %1 cannot be read: %2.").arg(path, reason) + kept});
    };
    const auto notSettings = [&](const QString& why) {
        return QStringLiteral("it holds no settings the program can read (%1)").arg(why);
    };

    // Another program, or the user, may have left anything at this path: read it
    // without blocking and only when it is a regular file of sensible size.
    const qfolders::UserFile file = PreferencesFiles::instance().read(path, kMaxFileBytes);
    found = file.ok() ? file.bytes : file.message;
    switch (file.status) {
    case qfolders::UserFileStatus::Ok:
        break;
    case qfolders::UserFileStatus::NotFound: // step 2
        mBrokenFileUnkept = false;
        FileIsWhole(path);
        return;
    case qfolders::UserFileStatus::TooLarge:
        mBrokenFileUnkept = !mOwnsFile || !SetBrokenFileAside(path);
        fail(QXmlStreamReader::CustomError, QString(),
             notSettings(QStringLiteral("larger than %1 bytes").arg(qulonglong(kMaxFileBytes))));
        return;
    default: {
        // The reader's words follow the path it names.
        QString reason = QString::fromStdString(file.message);
        if (const QString prefix = path + QStringLiteral(": "); reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
        // A file the user cannot read is the user's all the same: never written
        // over with what the store holds without it.
        if (file.status == qfolders::UserFileStatus::Unreadable)
            kept = QStringLiteral(" The default settings are used, and the file is kept as it is: changes to the "
                                  "settings are not saved.");
        fail(QFileDevice::OpenError, QString(), reason);
        return;
    }
    }
    const QByteArray content = QByteArray::fromStdString(file.bytes);

    // The DOM is built and walked recursively: a file nested past any sensible
    // depth is broken, never a reason to run out of stack.
    if (NestingDepthExceeds(content, kMaxNestingDepth)) {
        mBrokenFileUnkept = !mOwnsFile || !KeepBrokenFile(path, content);
        fail(QXmlStreamReader::CustomError, QString(),
             notSettings(QStringLiteral("elements nested more than %1 deep").arg(kMaxNestingDepth)));
        return;
    }
    // Prefixes are part of a key's name here, so an unknown key such as
    // <x:foo> reads and writes back as it is.
    QXmlStreamReader reader(content);
    Prepare(reader);
    QDomDocument document; // step 3
    if (!document.setContent(&reader, false)) {
        mBrokenFileUnkept = !mOwnsFile || !KeepBrokenFile(path, content);
        fail(reader.error(), QString(),
             notSettings(QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber())));
        return;
    }
    mBrokenFileUnkept = false;
    FileIsWhole(path);
    KeepNamespaceDeclarations(document.documentElement());
    ReadFields(mDB, document.documentElement()); // step 5
}

void Preferences::KeepNamespaceDeclarations(const QDomElement& root)
{
    const QDomNamedNodeMap attributes = root.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString name = attribute.name();
        if (name.startsWith(QLatin1String("xmlns:")) && !mNamespaces.Contains(name))
            mNamespaces.Set(name, attribute.value());
    }
}

void Preferences::ReadFields(Dictionary& dictionary, const QDomNode& node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.hasChildNodes())
            ReadFields(dictionary, child);
        if (child.nodeType() == QDomNode::TextNode) {
            const QString text = child.nodeValue();
            // Indentation between elements is not a value.
            if (!IsWhiteSpace(text))
                dictionary.Set(child.parentNode().nodeName(), text);
        }
    }
}

bool Preferences::HoldsSettings(const QByteArray& content, const Dictionary& dictionary)
{
    if (NestingDepthExceeds(content, kMaxNestingDepth))
        return false;
    QXmlStreamReader reader(content);
    Prepare(reader);
    QDomDocument document;
    if (!document.setContent(&reader, false))
        return false;
    Dictionary held;
    ReadFields(held, document.documentElement());
    int empty = 0;
    for (const auto& [key, value] : dictionary.Entries()) {
        // An element with no text reads as no key; it must be there all the same.
        if (!held.Contains(key) && IsWhiteSpace(value) && !document.elementsByTagName(key).isEmpty()) {
            ++empty;
            continue;
        }
        if (!held.Contains(key) || held.Value(key) != value)
            return false;
    }
    return held.Count() + empty == dictionary.Count();
}

bool Preferences::KeepBrokenFile(const QString& path, const QByteArray& content) const
{
    if (content.isEmpty())
        return true;
    PreferencesFiles& files = PreferencesFiles::instance();
    QString backup = path + QStringLiteral(".broken");
    for (int n = 2;; ++n) {
        if (!files.exists(backup) && !files.isSymLink(backup))
            break;
        const qfolders::UserFile existing = files.read(backup, kMaxFileBytes);
        if (existing.ok() && existing.bytes == content.toStdString())
            return true; // already kept
        backup = path + QStringLiteral(".broken-%1").arg(n);
    }
    if (const std::optional<PreferencesFiles::WriteFailure> failure = files.keepCopy(path, backup, content)) {
        std::fprintf(stderr, "Preferences: %s is left as it is, since no copy of it could be kept: %s\n",
                     qPrintable(path), qPrintable(failure->reason));
        return false;
    }
    return true;
}

bool Preferences::SetBrokenFileAside(const QString& path) const
{
    PreferencesFiles& files = PreferencesFiles::instance();
    QString backup = path + QStringLiteral(".broken");
    for (int n = 2; files.exists(backup) || files.isSymLink(backup); ++n)
        backup = path + QStringLiteral(".broken-%1").arg(n);
    if (files.rename(path, backup))
        return true;
    std::fprintf(stderr, "Preferences: %s is left as it is, since it could not be renamed to %s\n", qPrintable(path),
                 qPrintable(backup));
    return false;
}

void Preferences::WriteFields(const Dictionary& dictionary, QDomDocument& document) const
{
    int where = 1;
    QDomElement root = document.createElement(QStringLiteral("Preferences"));
    document.appendChild(root);
    root.setAttribute(QStringLiteral("App"), WriterName());
    for (const auto& [name, uri] : mNamespaces.Entries())
        root.setAttribute(name, uri);
    where = dictionary.Count() + 1;
    bool reported = false;
    for (const auto& [key, value] : dictionary.Entries()) {
        if (!Writable(key, value, where, reported))
            continue;
        QDomElement element = document.createElement(key);
        if (!value.isEmpty())
            element.appendChild(document.createTextNode(value));
        root.appendChild(element);
    }
}

QByteArray Preferences::WriteDocument(const Dictionary& dictionary) const
{
    // The bytes the DOM writes for this tree with an indent of two: building
    // the tree costs an allocation per node and the DOM's writer one per
    // character, on every write of every setting.
    const QString writer = WriterName();
    // Grown once: escaping rarely lengthens a value by much.
    qsizetype length = 64 + writer.size();
    for (const auto& [key, value] : dictionary.Entries())
        length += 2 * key.size() + value.size() + 16;
    QString text;
    text.reserve(int(length + length / 4));
    text += QLatin1String("<Preferences App=\"");
    AppendEscaped(text, writer, true);
    text += QLatin1Char('"');
    int where = dictionary.Count() + 1;
    bool reported = false;
    bool children = false;
    for (const auto& [key, value] : dictionary.Entries()) {
        if (!Writable(key, value, where, reported))
            continue;
        if (!children)
            text += QLatin1String(">\n");
        children = true;
        text += QLatin1String("  <");
        text += key;
        if (value.isEmpty()) {
            text += QLatin1String("/>\n");
            continue;
        }
        text += QLatin1Char('>');
        AppendEscaped(text, value, false);
        text += QLatin1String("</");
        text += key;
        text += QLatin1String(">\n");
    }
    text += children ? QLatin1String("</Preferences>\n") : QLatin1String("/>\n");
    return text.toUtf8();
}

void Preferences::WriteFile()
{
    long long error = 0;
    int where = 1;
    const auto fail = [&](const QString& reason) {
        Report(QStringLiteral("Preferences.WritePrefs"),
               {QStringLiteral("err=%1").arg(error), QStringLiteral("what="), QStringLiteral("where=%1").arg(where),
                QStringLiteral("name=%1").arg(mFileName), QStringLiteral("The settings were not saved: %1.").arg(reason)});
    };

    // The declaration is written here rather than kept as a node: the DOM,
    // finding one, compiles a regular expression on every write to read its
    // encoding back; the bytes are the same.
    where = 2;
    QByteArray body;
    if (mNamespaces.Count() == 0) {
        body = WriteDocument(mDB);
    } else {
        // The DOM orders several attributes of an element by its own hashing.
        QDomDocument document;
        WriteFields(mDB, document);
        body = document.toByteArray(2);
    }
    where = 3;
    const QString path = FilePath();
    if (path.isEmpty())
        return; // no settings folder: the values stay in memory, as the user was told
    where = 14;
    const QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body;

    where = 4;
    PreferencesFiles& files = PreferencesFiles::instance();
    const bool exists = files.exists(path);
    const qfolders::UserFile current = files.read(path, kMaxFileBytes);
    mWriteRefusal.clear();
    if (current.ok() && current.bytes == bytes.toStdString())
        return; // nothing changed
    // The utility's file read by the display-analysis program: rewritten for no
    // change, it would only trade the utility's name in it for this program's,
    // and the utility's next start would trade it back.
    if (!mOwnsFile && current.ok() && HoldsSettings(QByteArray::fromStdString(current.bytes), mDB))
        return;

    // A broken file that could not be copied aside is all the user has of it.
    if (mBrokenFileUnkept && exists) {
        mWriteRefusal = QStringLiteral("%1 holds no settings that can be read, and is kept as it is").arg(path);
        return;
    }
    // Nor is a file the user cannot read written over (the read said so).
    if (exists && current.status == qfolders::UserFileStatus::Unreadable) {
        mWriteRefusal = QString::fromStdString(current.message);
        return;
    }

    where = exists ? 10 : 9;
    if (const std::optional<PreferencesFiles::WriteFailure> failure = files.write(path, bytes)) {
        using Step = PreferencesFiles::WriteFailure::Step;
        if (failure->step == Step::Write)
            where = 15;
        else if (failure->step == Step::Flush || failure->step == Step::Rename)
            where = 16;
        error = failure->error;
        mWriteRefusal = failure->reason;
        if (failure->readOnly) {
            if (!NewlyReadOnly(path))
                return;
            std::fprintf(stderr, "Preferences: %s\n", qPrintable(failure->reason));
            Report(QStringLiteral("Preferences.WritePrefs"),
                   {QStringLiteral("err=%1").arg(error), QStringLiteral("what="), QStringLiteral("where=%1").arg(where),
                    QStringLiteral("name=%1").arg(mFileName),
                    QStringLiteral("The settings file %1 is read-only. The settings are read from it and the file "
                                   "is kept as it is; changes to the settings are not saved.")
                        .arg(path)});
            return;
        }
        if (!NewlyUnwritten(path, bytes))
            return;
        std::fprintf(stderr, "Preferences: the settings were not saved: %s\n", qPrintable(failure->reason));
        fail(failure->reason);
        return;
    }
    FileIsWritten(path);
}

void Preferences::DeleteFile()
{
    if (const QString path = FilePath(); !path.isEmpty())
        PreferencesFiles::instance().remove(path);
}
