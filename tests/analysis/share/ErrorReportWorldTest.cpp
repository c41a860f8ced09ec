// The unhandled-error path of the program, end to end in the virtual world: the
// calibration plug-in loaded as the program loads it, the share hooks installed,
// sharing on and the loopback test server as the upload host. A click whose
// handler fails deep inside marked frames reaches the application's unhandled
// path, and the server receives the zipped error report.
#include "analysis/share/ShareHooks.h"
#include "analysis/share/ShareInfo.h"
#include "analysis/share/ShareUpload.h"
#include "analysis/shell/App.h"
#include "analysis/shell/CurvantTracker.h"
#include "analysis/state/globals.h"
#include "platform/plugin/PluginHost.h"
#include "shared/displays/DisplayObject.h"
#include "shared/displays/PluginDisplayObject.h"
#include "shared/net/HttpsClient.h"
#include "shared/plugins/PluginLoader.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/Application.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/RuntimeException.h"
#include "tests/shared/net/HttpsTestServer.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <QDir>
#include <QDomDocument>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>

namespace {

// The program's start-up, as far as the error report needs it: the plug-in, the
// display tracker and the display under test, the settings and the share hooks.
void startProgram()
{
    static const bool started = [] {
        testsupport::enterPrivateWorld("quello-share-world");
        testsupport::ensureApplication();
        qplugin::Runtime& runtime = qplugin::Runtime::instance();
        const auto loaded = runtime.load(quello::pluginFolder() + "/Curvant.so");
        EXPECT_TRUE(loaded.ok) << loaded.error;
        shell::InstallPluginServices(runtime);
        globals::Constructor();
        ShareInfo::InstallShareHooks();
        return true;
    }();
    (void)started;
}

[[noreturn]] void failInside()
{
    QUELLO_FRAME("ShareInfo.SendXML%s%o<FolderItem>b");
    throw qui::NilObjectException("nothing there");
}

void clickHandler()
{
    QUELLO_FRAME("wndMain.cmdBeginTests_Action");
    failInside();
}

// A window whose button's handler fails inside two marked frames, clicked as a
// user clicks it, with the program's unhandled-error handler in place. Answers
// the texts of the message boxes shown.
QStringList clickFailingButton()
{
    QStringList boxes;
    qui::ScopedMsgBoxHandler answer([&](const QString& message, int, const QString&) {
        boxes << message;
        return int(qui::kMsgOK);
    });
    qui::Application::setUnhandledExceptionHook(
        [](qui::RuntimeException& error) { return App::Event_UnhandledException(error); });
    QWidget window;
    window.setObjectName(QStringLiteral("wndMain"));
    window.setGeometry(100, 100, 300, 200);
    auto* button = new QPushButton(QStringLiteral("Begin"), &window);
    button->setObjectName(QStringLiteral("cmdBeginTests"));
    button->setGeometry(20, 20, 120, 30);
    QObject::connect(button, &QPushButton::clicked, [] { clickHandler(); });
    window.show();
    testsupport::Window(&window).click(QStringLiteral("cmdBeginTests"));
    qui::Application::setUnhandledExceptionHook({});
    return boxes;
}

void setSharing(bool on, const std::string& host)
{
    globals::gNewPrefs->SetValue(QStringLiteral("shareInformation"), on);
    // Written, as the setting is: every read of the settings takes the file's
    // value, which an earlier test's server would otherwise still hold.
    globals::gNewPrefs->SetValue(QString::fromLatin1(ShareInfo::kUploadHostKey), QString::fromStdString(host), true);
}

// The one file of a zip held in memory, with its entry name.
struct Unzipped {
    QString name;
    QByteArray bytes;
};

Unzipped unzip(const QByteArray& zipBytes)
{
    Unzipped result;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        ADD_FAILURE() << "the posted bytes are no zip";
        return result;
    }
    zip_stat_t st;
    if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
        result.name = QString::fromUtf8(st.name);
        result.bytes.resize(int(st.size));
        zip_file_t* file = zip_fopen_index(archive, 0, 0);
        if (file) {
            zip_fread(file, result.bytes.data(), st.size);
            zip_fclose(file);
        }
    } else {
        ADD_FAILURE() << "the zip does not hold exactly one entry";
    }
    zip_discard(archive);
    return result;
}

// The file part's bytes of a multipart request: from the end of the part's head
// to the closing boundary.
QByteArray filePart(const QByteArray& request)
{
    const int head = request.indexOf("name=\"Report\"");
    const int start = request.indexOf("\r\n\r\n", head);
    const int end = request.lastIndexOf("\r\n--");
    if (head < 0 || start < 0 || end <= start)
        return {};
    return request.mid(start + 4, end - start - 4);
}

QStringList childNames(const QDomElement& parent)
{
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

} // namespace

TEST(ErrorReportWorld, AFailingClickDeliversAReportWithAReadableStack)
{
    startProgram();
    ASSERT_TRUE(globals::gNewPrefs);
    ASSERT_TRUE(globals::gGamma);
    nettest::HttpsTestServer server("200", " OK\n");
    qnet::setTestCertificateFile(server.trustedCertificate());
    setSharing(true, server.host());

    const QStringList boxes = clickFailingButton();
    qnet::setTestCertificateFile({});

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("App.UnhandledException\nNilObjectException\n")) << boxes[0].toStdString();
    ASSERT_EQ(server.requests(), 1); // the error report goes before the handler returns
    const QByteArray request = server.request();
    EXPECT_TRUE(request.startsWith("POST /errorreport/ HTTP/1.1"));
    const Unzipped entry = unzip(filePart(request));
    EXPECT_TRUE(entry.name.endsWith(".xml")) << entry.name.toStdString();
    // The zip went with the transfer; the record file stays.
    const QDir share(ShareInfo::ShareFolder(false));
    EXPECT_TRUE(share.entryList({"*.zip"}, QDir::Files).isEmpty());
    EXPECT_TRUE(share.exists("ReportTarsel.xml"));

    QDomDocument record;
    ASSERT_TRUE(record.setContent(entry.bytes)) << entry.bytes.toStdString();
    const QDomElement root = record.documentElement();
    EXPECT_EQ(root.tagName(), "Report");
    // The current display alone, then the error.
    EXPECT_EQ(childNames(root).join(' '),
              "ReportType Version DateUnix DateText Application OperatingSystem Information Hardware Error");
    EXPECT_EQ(root.firstChildElement("ReportType").text(), "ErrorReportTarsel");
    // No serial number in the display's record: the profile's, through the plug-in, and "*".
    EXPECT_EQ(root.firstChildElement("Hardware").firstChildElement("SensorSerialNumber").text(), "0*");
    const QDomElement error = root.firstChildElement("Error");
    EXPECT_EQ(childNames(error).join(' '), "Where Date Code Message ExceptionType Stack RawStack");
    EXPECT_EQ(error.firstChildElement("Where").text(), "App.UnhandledException");
    EXPECT_EQ(error.firstChildElement("Message").text(), "nothing there");
    EXPECT_EQ(error.firstChildElement("ExceptionType").text(), "NilObjectException");
    // Innermost first, each frame in its readable form; the raw frames as marked.
    const QStringList stack = error.firstChildElement("Stack").text().split('\n');
    ASSERT_GE(stack.size(), 2);
    EXPECT_EQ(stack.mid(0, 2), (QStringList{"Function ShareInfo.SendXML( FolderItem, boolean ) as string",
                                            "Sub wndMain.cmdBeginTests_Action()"}));
    EXPECT_TRUE(error.firstChildElement("RawStack").text().contains("ShareInfo.SendXML%s%o<FolderItem>b"));
}

// With sharing off the same failure shows its message and sends nothing.
TEST(ErrorReportWorld, WithSharingOffAFailingClickSendsNothing)
{
    startProgram();
    nettest::HttpsTestServer server("200", " OK\n");
    qnet::setTestCertificateFile(server.trustedCertificate());
    setSharing(false, server.host());
    const QStringList boxes = clickFailingButton();
    qnet::setTestCertificateFile({});
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(server.requests(), 0);
}

// The profile's sensor serial number comes from the plug-in's display object by
// its declaration; a display object of another kind has none.
TEST(ErrorReportWorld, ProfileSensorSerialComesFromThePluginsDisplayObject)
{
    startProgram();
    ASSERT_TRUE(globals::gGammaTracker);
    DisplayInfo::DisplayObject* first = globals::gGammaTracker->Displays().GetFirstGammaObject();
    ASSERT_TRUE(first);
    auto& runtime = qplugin::Runtime::instance();
    const QString serial = ShareInfo::ProfileSensorSerial(runtime, *first);
    // The virtual world's profiles carry no calibration data of ours: the
    // calibration object's own default stands.
    EXPECT_EQ(serial, "0");

    struct Other final : DisplayInfo::DisplayObject {
        std::int32_t Property(std::string_view) override { return 0; }
        void SetProperty(std::string_view, std::int32_t) override {}
        std::uint32_t GetMonitorHandle() override { return 0; }
        QString GetDeviceUUIDString() override { return {}; }
        DisplayInfo::MonitorBounds GetMonitorBounds() override { return {}; }
        std::int32_t GetMonitorType() override { return 0; }
        void SetMonitorType(std::int32_t) override {}
        QString GetTargetName() override { return {}; }
        void GetProfileName(QString&, QString&) override {}
        QString GetProfilePath() override { return {}; }
        DisplayInfo::AmbientLight GetAmbientLight() override { return {}; }
    } other;
    EXPECT_TRUE(ShareInfo::ProfileSensorSerial(runtime, other).isEmpty());
}
