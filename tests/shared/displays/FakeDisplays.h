/*
 * Tests fill the public fields of the fakes and the overridden calls hand those fields back, so a
 * test decides what the code it exercises finds. DatabaseFixture holds the one FakePlatform it
 * installs, while displays and trackers are made by the tests themselves. Messages reach the same
 * vector by two routes, a sink that gives title and text and a handler that gives text alone, so
 * their order of arrival is kept. The environment and the record table belong to the whole
 * process, which is why both are reset around each test.
 */
#pragma once
// Stand-ins for the system and the calibration objects, and a fixture with a
// private Preferences folder that records every message the database shows.

#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayPlatform.h"
#include "shared/settings/MessageHook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace displays_test {

class FakePlatform : public quello::DisplayPlatform {
public:
    // An empty list means there are no displays, while nullopt means there is no answer at all.
    // add() dereferences both lists, so it must not be called once either is set to nullopt.
    std::optional<std::vector<quello::ActiveDisplay>> displays = std::vector<quello::ActiveDisplay>{};
    std::optional<std::vector<quello::Screen>> screenList = std::vector<quello::Screen>{};
    QString model = QStringLiteral("Quello1,1");
    bool arm = false;
    int translated = 0;

    // A display with an "en_US" product name and a screen of the same name.
    void add(std::uint32_t id, const QString& product, std::int64_t vendor = 0, std::int64_t modelNumber = 0)
    {
        quello::ActiveDisplay display;
        display.handle = id;
        display.vendorNumber = vendor;
        display.modelNumber = modelNumber;
        display.productNames = std::map<QString, QString>{{QStringLiteral("en_US"), product}};
        displays->push_back(display);
        // The screen gets the display's id too, so the two lists agree by number as well as by
        // name.
        screenList->push_back(quello::Screen{product, id});
    }

    std::optional<std::vector<quello::ActiveDisplay>> activeDisplays() override { return displays; }
    std::optional<std::vector<quello::Screen>> screens() override { return screenList; }
    QString macModel() override { return model; }
    bool isARM() override { return arm; }
    int isTranslated() override { return translated; }
};

class FakeDisplay : public DisplayInfo::DisplayObject {
public:
    // The index starts at -1, while a property that was never set reads as 0. std::less<> lets
    // find() take a string_view without building a std::string.
    std::map<std::string, std::int32_t, std::less<>> properties{{"mDI_Index", -1}};
    std::uint32_t handle = 0;
    QString uuid;
    DisplayInfo::MonitorBounds bounds;
    std::int32_t monitorType = 0;
    QString targetName = QStringLiteral("Standard");
    QString profileName = QStringLiteral("Display");
    QString profileExtension = QStringLiteral(".icc");
    DisplayInfo::AmbientLight ambient{0.0, 120.5, 0.0};
    bool failTargetName = false;

    std::int32_t Property(std::string_view name) override
    {
        const auto it = properties.find(name);
        return it == properties.end() ? 0 : it->second;
    }
    void SetProperty(std::string_view name, std::int32_t value) override { properties[std::string(name)] = value; }
    std::uint32_t GetMonitorHandle() override { return handle; }
    QString GetDeviceUUIDString() override { return uuid; }
    DisplayInfo::MonitorBounds GetMonitorBounds() override { return bounds; }
    std::int32_t GetMonitorType() override { return monitorType; }
    // The value passes through 16 bits, so 40000 reads back as -25536. Assigning monitorType
    // directly skips this narrowing.
    void SetMonitorType(std::int32_t type) override { monitorType = static_cast<std::int16_t>(type); }
    QString GetTargetName() override
    {
        // With the flag set the call throws, so a test can see what a caller does when a display
        // object fails partway through being read.
        if (failTargetName)
            throw std::runtime_error("target unreadable");
        return targetName;
    }
    void GetProfileName(QString& name, QString& extension) override
    {
        name = profileName;
        extension = profileExtension;
    }
    QString GetProfilePath() override { return QStringLiteral("/profiles/") + profileName + profileExtension; }
    DisplayInfo::AmbientLight GetAmbientLight() override { return ambient; }

    std::int32_t index() { return Property("mDI_Index"); }
};

class FakeTracker : public DisplayInfo::DisplayTracker {
public:
    // The pointers are not owned, so each display must outlive its use here. Their order is the
    // order of the walk.
    std::vector<FakeDisplay*> displays;

    DisplayInfo::DisplayObject* GetFirstGammaObject() override { return displays.empty() ? nullptr : displays[0]; }
    DisplayInfo::DisplayObject* GetNextGammaObject(DisplayInfo::DisplayObject* object) override
    {
        // Writing i + 1 < size() avoids the wrap that size() - 1 would have on an empty list. The
        // last display and an unknown one both give nullptr, which ends the walk. Objects are
        // found by address, so the same display listed twice, as in {a, a}, would make the walk
        // endless.
        for (std::size_t i = 0; i + 1 < displays.size(); ++i)
            if (displays[i] == object)
                return displays[i + 1];
        return nullptr;
    }
};

struct Message {
    QString title;
    QString text;
};

// A private Preferences folder, the fake platform installed, an empty record
// table and every message recorded.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRoot.isValid());
        mSavedXdg = qgetenv("XDG_CONFIG_HOME");
        // This comes before the rest of the setup, so a path worked out from the variable from
        // here on lies in the private folder.
        qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
        QDir().mkpath(ConfigHome());
        mPlatformScope = std::make_unique<quello::ScopedDisplayPlatform>(&platform);
        DisplayInfo::SetMessageTitle([] { return QStringLiteral("Quello 1.0"); });
        mPreviousSink = DisplayInfo::SetMessageSink(
            [this](const QString& title, const QString& text) { messages.push_back({title, text}); });
        // This handler is given a single text, so the title stays empty.
        mCapture = std::make_unique<quello::ScopedMessageHandler>(
            [this](const std::string& text) { messages.push_back({QString(), QString::fromStdString(text)}); });
        DisplayInfo::DisplayInfoDB.clear();
        DisplayInfo::numRecords = 0;
    }

    void TearDown() override
    {
        // The hooks are undone in the reverse order of their installation. Both message callbacks
        // capture this and the platform scope was given a member's address, so they must be gone
        // before the fixture is.
        mCapture.reset();
        DisplayInfo::SetMessageSink(mPreviousSink);
        DisplayInfo::SetMessageTitle({});
        mPlatformScope.reset();
        qputenv("XDG_CONFIG_HOME", mSavedXdg);
        DisplayInfo::DisplayInfoDB.clear();
        DisplayInfo::numRecords = 0;
    }

    QString ConfigHome() const { return mRoot.path() + QStringLiteral("/config"); }
    QString Database(const QString& program = QStringLiteral("Quello")) const
    {
        return ConfigHome() + QStringLiteral("/Veltrano/") + program + QLatin1Char('/') +
            DisplayInfo::DatabaseFolderName();
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        // The section is everything before the last slash: /a/b/c.xml gives /a/b, which is made
        // with its parents. A failed ASSERT below leaves only this helper, and the calling test
        // goes on.
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A missing file and an empty one both give an empty array.
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A record file of the given key elements, inside the usual frame.
    static QByteArray RecordXml(const std::vector<std::pair<const char*, const char*>>& keys)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                         "<Record DateTime=\"now\">";
        // Keys and values go in unescaped, in the given order and with duplicates kept, so an
        // ampersand in a value must arrive already escaped.
        for (const auto& [key, value] : keys)
            xml += QByteArray("<") + key + ">" + value + "</" + key + ">";
        return xml + "</Record></DisplayInformation>";
    }

    // Members are destroyed in reverse order, so the platform and the messages outlive the scopes
    // declared below that refer to them.
    FakePlatform platform;
    std::vector<Message> messages;

private:
    QTemporaryDir mRoot;
    QByteArray mSavedXdg;
    std::unique_ptr<quello::ScopedDisplayPlatform> mPlatformScope;
    std::unique_ptr<quello::ScopedMessageHandler> mCapture;
    DisplayInfo::MessageSink mPreviousSink;
};

} // namespace displays_test
