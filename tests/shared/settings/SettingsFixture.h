/*
 * Points XDG_CONFIG_HOME at a folder in a temporary directory while a test runs, then puts the
 * surroundings back. SetUp also fixes the writer's name and starts collecting messages, and
 * TearDown undoes both. The environment belongs to the whole process, so these tests cannot share
 * one process in parallel threads.
 */
#pragma once
// A fresh, empty user Preferences folder for each test, and a record of every
// message the code under test shows.

#include "shared/settings/MessageHook.h"
#include "shared/settings/Preferences.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRoot.isValid());
        mSavedXdg = qgetenv("XDG_CONFIG_HOME");
        // qgetenv answers an empty array for an unset variable and an empty one alike, so this
        // flag is needed to restore the right state.
        mHadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
        QDir().mkpath(ConfigHome());
        Preferences::SetWriterNameSource([] { return QStringLiteral("TestWriter"); });
        mCapture = std::make_unique<quello::ScopedMessageHandler>(
            [this](const std::string& text) { mMessages.push_back(text); });
    }

    void TearDown() override
    {
        // The handler holds this and appends to mMessages, so it is released while the fixture
        // still exists.
        mCapture.reset();
        Preferences::SetWriterNameSource({});
        if (mHadXdg)
            qputenv("XDG_CONFIG_HOME", mSavedXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString ConfigHome() const { return mRoot.path() + QStringLiteral("/config"); }
    QString Folder(const QString& company, const QString& application) const
    {
        return ConfigHome() + QLatin1Char('/') + company + QLatin1Char('/') + application;
    }

    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        // A missing file and an empty one both read as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void WriteAll(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile f(path);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir mRoot;
    std::vector<std::string> mMessages;

private:
    QByteArray mSavedXdg;
    bool mHadXdg = false;
    std::unique_ptr<quello::ScopedMessageHandler> mCapture;
};
