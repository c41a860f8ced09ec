#pragma once
// The settings store of both programs: text values under text keys, mirrored into
// one small XML file, <Preferences App="..."><key>value</key>...</Preferences>.
//
// Two programs share the utility's file without a lock, so the store keeps no
// cache: every read re-reads the file and every typed setter re-reads it and then
// rewrites it at once; the last writer wins. Writes go to a temporary file that is
// renamed over the old one, so a reader never meets a half-written file, and a
// write that would not change the file's bytes is skipped.
//
// Nothing is raised to callers. A failed read or write is shown through
// quello::ShowMessage ("Preferences.ReadPrefs", "Preferences.WritePrefs",
// "Preferences.WriteFields"); a file that cannot be read is shown once while it
// stays so, however many timers read it, and a write of the same bytes that fails
// again is not shown again. Each box ends with the file and the reason in words
// (a failed write names them on standard error too). A file that does not parse is copied to
// "<file>.broken" (or "<file>.broken-2", ...) before the store's own values
// replace it, so nothing the user had is lost; where no copy can be made (a full
// disk) it is left as it is. A file the user made read-only (no write permission
// for its owner) is read and never replaced, and said once, in words, in the
// "Preferences.WritePrefs" alert.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

class QDomDocument;
class QDomElement;
class QDomNode;

class Preferences {
public:
    // Key-to-text dictionary that lists its keys in the order they were added.
    class Dictionary {
    public:
        bool Contains(const QString& key) const { return mIndex.contains(key); }
        QString Value(const QString& key) const;
        void Set(const QString& key, const QString& value);
        int Count() const { return static_cast<int>(mEntries.size()); }
        const QVector<std::pair<QString, QString>>& Entries() const { return mEntries; }

    private:
        QVector<std::pair<QString, QString>> mEntries;
        QHash<QString, int> mIndex;
    };

    // Sets the defaults, merges the file in and writes the union back.
    Preferences(const QString& company, const QString& application, const QString& fileName);
    virtual ~Preferences();

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Each getter re-reads the file first. A missing key answers "", False, 0, 0.0.
    QString GetValue(const QString& key);
    // True only when the text, lower-cased, is "true".
    bool GetValueBoolean(const QString& key);
    // The number at the start of the text, truncated toward zero (saturating).
    std::int64_t GetValueInteger(const QString& key);
    double GetValueDouble(const QString& key);

    // Typed setters: re-read the file, set the text form, write the file.
    void SetValue(const QString& key, bool value);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void SetValue(const QString& key, T value)
    {
        SetInteger(key, static_cast<std::int64_t>(value));
    }
    void SetValue(const QString& key, double value);
    // Sets the text unchanged. With write False only the in-memory value changes;
    // that is the form for SetDefaultValues and ReadFile overrides.
    void SetValue(const QString& key, const QString& value, bool write);
    // A bare string literal would otherwise pick the Boolean overload.
    void SetValue(const QString& key, const char* value) = delete;

    // Merges the file into the dictionary; keys the file lacks keep their values.
    // Overrides call the base first and may correct values with write False.
    virtual void ReadFile();
    // Sets each key's default with write False; must not touch the file.
    virtual void SetDefaultValues();
    void WriteFile();
    // Why the last write left the file as it was (read-only, unreadable, refused),
    // said to the user once per file; empty when it went through or nothing had
    // changed. What a user's confirmed change checks, to say it each time.
    const QString& LastWriteRefusal() const { return mWriteRefusal; }
    // Deletes the file if it exists; the dictionary stays.
    void DeleteFile();

    // The settings file's path (".xml" added when the name lacks it); empty when
    // no settings folder can be made, and the values then live in memory only.
    QString FilePath() const;
    // A file past either bound counts as broken: it is set aside, reported and
    // replaced by the store's values.
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int kMaxNestingDepth = 64;

    // The keys in the order they are written to the file.
    QStringList Keys() const;

    // The name written as the "App" attribute: each program sets its own at
    // start-up. Until then the executable's name without its extension is used.
    static void SetWriterNameSource(std::function<QString()> source);
    static QString WriterName();

protected:
    struct DeferLoad {};
    // For subclasses: their constructor calls Load() once their overrides exist.
    Preferences(const QString& company, const QString& application, const QString& fileName, DeferLoad);
    void Load();
    // A store on another program's file leaves that file as it is when it is
    // broken (no copy aside, no rename, nothing written over it), and writes it
    // only where one of its settings changes: the owner's format and its "App"
    // stay the owner's.
    void SetOwnsFile(bool owns) { mOwnsFile = owns; }

private:
    void SetInteger(const QString& key, std::int64_t value);
    static void ReadFields(Dictionary& dictionary, const QDomNode& node);
    // True when content reads as settings that are dictionary's, key for key.
    static bool HoldsSettings(const QByteArray& content, const Dictionary& dictionary);
    // Entries that XML cannot hold are reported and left out of the document.
    void WriteFields(const Dictionary& dictionary, QDomDocument& document) const;
    // The same document as WriteFields gives, written out directly, for a store
    // without prefix declarations.
    QByteArray WriteDocument(const Dictionary& dictionary) const;
    // Both answer false when the broken file could not be kept: it must then not
    // be written over.
    bool KeepBrokenFile(const QString& path, const QByteArray& content) const;
    // Renames the file to the first free ".broken" name (for files too large to copy).
    bool SetBrokenFileAside(const QString& path) const;
    // The root's prefix declarations, written back so prefixed keys stay valid.
    void KeepNamespaceDeclarations(const QDomElement& root);

    QString mApplicationName;
    QString mCompanyName;
    Dictionary mDB;
    Dictionary mNamespaces;
    QString mFileName;
    // The file last read was broken and no copy of it could be made.
    bool mBrokenFileUnkept = false;
    QString mWriteRefusal;
    bool mOwnsFile = true;
};
