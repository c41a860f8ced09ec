#include "engine/settings/tsk_XmlFile.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kArrayPrefix = QStringLiteral("arrayElement_");

QString elementName(const QString& component)
{
    bool isNumber = false;
    component.toLongLong(&isNumber, 10);
    return isNumber ? kArrayPrefix + component : component;
}

}  // namespace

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
        while (common < previous.size() && common < components.size() && previous[common] == components[common])
            ++common;
        for (int k = previous.size(); k > common; --k)
            writer.writeEndElement();
        for (int k = common; k < components.size(); ++k)
            writer.writeStartElement(elementName(components[k]));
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
    QXmlStreamReader reader(&device);
    QStringList stack;
    // The reader may hand one run of text over in several pieces; they are joined until
    // the next element starts or ends.
    QString text;
    auto flush = [&] {
        if (!text.trimmed().isEmpty())
            map.insert(stack.join(QLatin1Char('/')), text);
        text.clear();
    };
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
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
    return !reader.hasError();
}

tsk_XmlFile::tsk_XmlFile(const QString& path) : mSettings(new QSettings(path, sXmlFormat)) {}

tsk_XmlFile::~tsk_XmlFile()
{
    delete mSettings;
}

void tsk_XmlFile::beginGroup(const QString& prefix)
{
    mSettings->beginGroup(prefix);
}

void tsk_XmlFile::endGroup()
{
    mSettings->endGroup();
}

QString tsk_XmlFile::group() const
{
    return mSettings->group();
}

int tsk_XmlFile::beginReadArray(const QString& prefix)
{
    return mSettings->beginReadArray(prefix);
}

void tsk_XmlFile::beginWriteArray(const QString& prefix, int size)
{
    mSettings->beginWriteArray(prefix, size);
}

void tsk_XmlFile::endArray()
{
    mSettings->endArray();
}

void tsk_XmlFile::setArrayIndex(int i)
{
    mSettings->setArrayIndex(i);
}

void tsk_XmlFile::setValue(const QString& key, const QVariant& value)
{
    mSettings->setValue(key, value);
}

QVariant tsk_XmlFile::value(const QString& key, const QVariant& defaultValue) const
{
    return mSettings->value(key, defaultValue);
}

QSettings::Status tsk_XmlFile::status() const
{
    return mSettings->status();
}
