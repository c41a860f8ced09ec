#pragma once
// The files of the settings stores: every read, write, rename and removal of a
// settings file (and of the copies kept of a broken one) goes through here. The
// programs use the file system; FilesInMemory holds the files in memory, so that
// the whole store, with all its reading and writing rules, can run many
// thousands of times a second without touching the disk (the settings reader's
// fuzz target).

#include "platform/folders/Folders.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>

class PreferencesFiles {
public:
    // Where a replacement of a file failed, with the system's error number there
    // and the reason in words, the file's path in it.
    struct WriteFailure {
        enum class Step { Open, Write, Flush, Rename };
        Step step = Step::Open;
        long long error = 0;
        QString reason;
        // The file is there and the user took its write permission away: it was
        // left as it is on purpose, not for want of room or rights.
        bool readOnly = false;
    };

    virtual ~PreferencesFiles() = default;

    // The file's bytes when it is a regular file of at most maxBytes.
    virtual qfolders::UserFile read(const QString& path, std::size_t maxBytes) = 0;
    // True when a file or folder is at path (through a symbolic link).
    virtual bool exists(const QString& path) = 0;
    virtual bool isSymLink(const QString& path) = 0;
    // Replaces the file at path as a whole, so that no reader meets half of it;
    // on any failure the old file stays as it was. A file without write permission
    // for its owner (through a link, the file it names) is never replaced, whoever
    // runs the program: root too.
    virtual std::optional<WriteFailure> write(const QString& path, const QByteArray& bytes) = 0;
    virtual bool rename(const QString& from, const QString& to) = 0;
    virtual void remove(const QString& path) = 0;
    // Keeps bytes read from original as a new file at copy, with the original's
    // permissions (a private file's copy stays private); nothing there is replaced.
    virtual std::optional<WriteFailure> keepCopy(const QString& original, const QString& copy,
                                                 const QByteArray& bytes) = 0;

    // The files in use: the file system unless another was installed.
    static PreferencesFiles& instance();
    // Installs files (null restores the file system); answers the previous
    // ones. The caller keeps ownership and keeps them alive while installed.
    static PreferencesFiles* setInstance(PreferencesFiles* files);
};

class FilesInMemory final : public PreferencesFiles {
public:
    qfolders::UserFile read(const QString& path, std::size_t maxBytes) override;
    bool exists(const QString& path) override { return mFiles.count(path) != 0; }
    bool isSymLink(const QString&) override { return false; }
    std::optional<WriteFailure> write(const QString& path, const QByteArray& bytes) override;
    bool rename(const QString& from, const QString& to) override;
    void remove(const QString& path) override { mFiles.erase(path); }
    std::optional<WriteFailure> keepCopy(const QString&, const QString& copy, const QByteArray& bytes) override
    {
        return write(copy, bytes);
    }

    // Every file held, by path.
    const std::map<QString, QByteArray>& files() const { return mFiles; }
    void clear() { mFiles.clear(); }
    // Every later write fails at the step with the error number, as a full disk
    // or a read-only folder fails it, and changes nothing; none lets them pass.
    void failWrites(std::optional<WriteFailure::Step> step, long long error = 0)
    {
        mFailAt = step;
        mFailError = error;
    }

private:
    std::map<QString, QByteArray> mFiles;
    std::optional<WriteFailure::Step> mFailAt;
    long long mFailError = 0;
};
