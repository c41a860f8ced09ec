/*
 * Keeps key-value settings either in a QSettings object that uses a registered XML format or in a
 * map held in memory. Both routes share one reader and one writer, which turn flat slash-separated
 * keys into nested elements and back. The public calls branch on mMemory, which inMemory() sets
 * and the path constructor leaves null. In memory, the open groups and arrays form a prefix that
 * is put before a key when it is looked up or stored, so each begin call needs its matching end,
 * innermost first.
 */
#include "engine/settings/tsk_XmlFile.h"

#include <QBuffer>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// XML element names cannot start with a digit, so a bare array number would not be a legal name.
const QString kArrayPrefix = QStringLiteral("arrayElement_");

// A key as the settings class keeps it: without empty components.
QString normalizedKey(const QString& key)
{
    // "/a//b/" becomes "a/b".
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString elementName(const QString& component)
{
    bool isNumber = false;
    component.toLongLong(&isNumber, 10);
    return isNumber ? kArrayPrefix + component : component;
}

}  // namespace

// Registered during static initialisation, so a file-backed object must not be constructed before
// that has run. Case sensitivity keeps "Key" and "key" apart.
QSettings::Format tsk_XmlFile::sXmlFormat =
    QSettings::registerFormat(QStringLiteral("xml"), &tsk_XmlFile::readXmlFile, &tsk_XmlFile::writeXmlFile,
                              Qt::CaseSensitive);

bool tsk_XmlFile::writeXmlFile(QIODevice& device, const QMap<QString, QVariant>& map)
{
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    QStringList previous;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QStringList components = it.key().split(QLatin1Char('/'), Qt::KeepEmptyParts);
        int common = 0;
        // Elements shared with the previous key stay open. After a/b/c, the key a/d has one
        // component in common: c and b are closed and only d is opened.
        while (common < previous.size() && common < components.size() && previous[common] == components[common])
            ++common;
        for (int k = previous.size(); k > common; --k)
            writer.writeEndElement();
        for (int k = common; k < components.size(); ++k)
            writer.writeStartElement(elementName(components[k]));
        // Only the string form is stored, so a number or bool comes back from the reader as a
        // string.
        writer.writeCharacters(it.value().toString());
        previous = components;
    }
    for (int k = 0; k < previous.size(); ++k)
        writer.writeEndElement();
    writer.writeEndDocument();
    return true;
}

bool tsk_XmlFile::readXmlFile(QIODevice& device, QMap<QString, QVariant>& map)
{
    // Setting up a reader costs more than reading a small document, and reading
    // from a device goes through a buffer of its own: each thread keeps one
    // reader and hands it the whole document at once.
    thread_local QXmlStreamReader reader;
    reader.clear();
    reader.addData(device.readAll());
    QStringList stack;
    // The reader may hand one run of text over in several pieces; they are joined until
    // the next element starts or ends.
    QString text;
    auto flush = [&] {
        // Whitespace alone, such as the indentation between elements, gives no key; other text is
        // stored untrimmed. A second run of text under the same key replaces the first.
        if (!text.trimmed().isEmpty())
            map.insert(stack.join(QLatin1Char('/')), text);
        text.clear();
    };
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Text gathered so far belongs to the enclosing element, so it must be stored before
            // the new name joins the stack.
            flush();
            QString name = reader.name().toString();
            if (name.startsWith(kArrayPrefix))
                name.remove(0, kArrayPrefix.size());
            stack.append(name);
            break;
        }
        case QXmlStreamReader::EndElement:
            flush();
            if (!stack.isEmpty())
                stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    // Taken before clear(), which resets the error. On failure the map may already hold keys read
    // before the error, so the caller has to discard it.
    const bool ok = !reader.hasError();
    reader.clear();
    return ok;
}

// The settings class's bookkeeping of groups and arrays, for a document in
// memory: the same prefixes, array numbering from 1 and "size" entries.
struct tsk_XmlFile::Memory {
    struct Group {
        QString name;
        int number = -1;  // -1: a group; otherwise the array index + 1 (0 before the first)
        int maxNumber = -1; // -1: no size is guessed; otherwise the highest number used
        bool isArray() const { return number != -1; }
        // An array "a" at index 2 has number 3 and gives "a/3"; before the first index it gives
        // just "a".
        QString text() const { return number > 0 ? name + QLatin1Char('/') + QString::number(number) : name; }
    };

    QMap<QString, QVariant> values;
    QSettings::Status status = QSettings::NoError;
    QVector<Group> groups;
    QString prefix; // every open group's text followed by a slash

    QString actualKey(const QString& key) const { return normalizedKey(prefix + key); }

    void begin(const Group& group)
    {
        // An unnamed group is still pushed, though it adds nothing to the prefix, so that its end
        // call finds a partner.
        groups.append(group);
        if (!group.name.isEmpty())
            prefix += group.name + QLatin1Char('/');
    }

    Group end()
    {
        // The caller must have checked that a group is open. The prefix then ends in this group's
        // text and a slash, and that much is cut off.
        const Group group = groups.takeLast();
        const int length = group.text().size();
        if (length > 0)
            prefix.truncate(prefix.size() - (length + 1));
        return group;
    }

    void remove(const QString& key)
    {
        const QString actual = actualKey(key);
        // The slash keeps removal of "a" from also taking "ab".
        const QString below = actual + QLatin1Char('/');
        for (auto it = values.begin(); it != values.end();)
            it = (it.key() == actual || it.key().startsWith(below)) ? values.erase(it) : std::next(it);
    }
};

tsk_XmlFile::tsk_XmlFile() = default;

tsk_XmlFile::tsk_XmlFile(const QString& path) : mSettings(new QSettings(path, sXmlFormat)) {}

std::unique_ptr<tsk_XmlFile> tsk_XmlFile::inMemory(const QByteArray& document)
{
    std::unique_ptr<tsk_XmlFile> file(new tsk_XmlFile());
    file->mMemory = std::make_unique<Memory>();
    // Empty input means a new document; parsing it would report a premature end instead.
    if (!document.isEmpty()) {
        QBuffer buffer;
        buffer.setData(document);
        buffer.open(QIODevice::ReadOnly);
        QMap<QString, QVariant> values;
        // As the settings class does, a document that does not parse gives no key at all.
        if (readXmlFile(buffer, values))
            file->mMemory->values = std::move(values);
        else
            file->mMemory->status = QSettings::FormatError;
    }
    return file;
}

tsk_XmlFile::~tsk_XmlFile()
{
    // Destroying the QSettings object writes pending changes to the file. The pointer is null for
    // a document in memory.
    delete mSettings;
}

void tsk_XmlFile::beginGroup(const QString& prefix)
{
    if (mMemory)
        mMemory->begin({normalizedKey(prefix)});
    else
        mSettings->beginGroup(prefix);
}

void tsk_XmlFile::endGroup()
{
    if (!mMemory)
        mSettings->endGroup();
    else if (!mMemory->groups.isEmpty())
        mMemory->end();
}

QString tsk_XmlFile::group() const
{
    // Drops the trailing slash. With no group open, left(-1) returns the whole string, which is
    // empty.
    if (mMemory)
        return mMemory->prefix.left(mMemory->prefix.size() - 1);
    return mSettings->group();
}

int tsk_XmlFile::beginReadArray(const QString& prefix)
{
    if (!mMemory)
        return mSettings->beginReadArray(prefix);
    // The array must be open before "size" is looked up, so that the key resolves to name/size. A
    // missing entry counts as 0.
    mMemory->begin({normalizedKey(prefix), 0, -1});
    return value(QStringLiteral("size")).toInt();
}

void tsk_XmlFile::beginWriteArray(const QString& prefix, int size)
{
    if (!mMemory) {
        mSettings->beginWriteArray(prefix, size);
        return;
    }
    // Without a given size, maxNumber starts at 0 to track the highest element and any old size
    // entry is removed; otherwise the size is stored at once and tracking stays off.
    mMemory->begin({normalizedKey(prefix), 0, size < 0 ? 0 : -1});
    if (size < 0)
        mMemory->remove(QStringLiteral("size"));
    else
        setValue(QStringLiteral("size"), size);
}

void tsk_XmlFile::endArray()
{
    if (!mMemory) {
        mSettings->endArray();
        return;
    }
    if (mMemory->groups.isEmpty())
        return;
    // Closing first restores the outer prefix, hence the array's name in the key. If the highest
    // index set was 4, the size written is 5.
    const Memory::Group group = mMemory->end();
    if (group.maxNumber != -1)
        setValue(group.name + QStringLiteral("/size"), group.maxNumber);
}

void tsk_XmlFile::setArrayIndex(int i)
{
    if (!mMemory) {
        mSettings->setArrayIndex(i);
        return;
    }
    if (mMemory->groups.isEmpty() || !mMemory->groups.last().isArray())
        return;
    Memory::Group& top = mMemory->groups.last();
    // Measured before the number changes, because the prefix still holds the old text. Index 2
    // turns "a/" into "a/3/", and a later index 3 turns that into "a/4/".
    const int length = top.text().size();
    top.number = qMax(i, 0) + 1;
    if (top.maxNumber != -1 && top.number > top.maxNumber)
        top.maxNumber = top.number;
    mMemory->prefix.replace(mMemory->prefix.size() - length - 1, length, top.text());
}

void tsk_XmlFile::setValue(const QString& key, const QVariant& value)
{
    if (!mMemory)
        mSettings->setValue(key, value);
    else if (!key.isEmpty())
        mMemory->values.insert(mMemory->actualKey(key), value);
}

QVariant tsk_XmlFile::value(const QString& key, const QVariant& defaultValue) const
{
    if (!mMemory)
        return mSettings->value(key, defaultValue);
    // Without this check an empty key would resolve to the open group's own name. The default is
    // ignored here.
    if (key.isEmpty())
        return QVariant();
    return mMemory->values.value(mMemory->actualKey(key), defaultValue);
}

QSettings::Status tsk_XmlFile::status() const
{
    return mMemory ? mMemory->status : mSettings->status();
}

QByteArray tsk_XmlFile::bytes() const
{
    if (!mMemory)
        return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The map holds full keys, so groups still open do not affect the output.
    writeXmlFile(buffer, mMemory->values);
    return buffer.data();
}
