/*
 * Exercises the program-wide state: start-up and shut-down, the program name, the reports folder,
 * the error message and the keys that push buttons in a window. One fixture clears the global
 * pointers around each test, because they outlive it, and supplies recording display services. The
 * other creates a single QApplication for its suite, since widgets can't exist without one, and
 * gives each test its own window and list of pushed buttons.
 */
#include "analysis/state/globals.h"

#include "analysis/state/TextCatalogue.h"
#include "shared/settings/XmlPreferences.h"
#include "tests/shared/settings/SettingsFixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QWidget>

#include <stdexcept>

// The display tracker and display objects belong to the calibration plug-in; the
// global state only holds them. These stand-ins are enough for that.
class CurvantTracker {
public:
    // A count rather than a flag, so that a second initialisation would show as 2.
    int initialized = 0;
    std::shared_ptr<Curvant> current;
};
// Empty, because the tests compare only which object a pointer refers to.
class Curvant {};

namespace {

class TarselGlobalsTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        globals::gGammaTracker.reset();
        globals::gGamma.reset();
        globals::gNewPrefs.reset();
    }
    void TearDown() override
    {
        // The callbacks from Recording() capture this fixture, so they must be dropped before it
        // is destroyed. The test that starts up without services also relies on none being left
        // behind.
        globals::SetDisplayServices({});
        globals::gGammaTracker.reset();
        globals::gGamma.reset();
        globals::gNewPrefs.reset();
        SettingsFixture::TearDown();
    }

    // Display services that record what the start-up asks of them.
    globals::DisplayServices Recording()
    {
        // The callbacks go by position: create a tracker, initialise it with a value, return its
        // current display, and take the company and folder. Each new tracker gets its own Curvant,
        // so the start-up test can tell by identity where gGamma came from.
        return {
            [this] {
                ++created;
                auto tracker = std::make_shared<CurvantTracker>();
                tracker->current = std::make_shared<Curvant>();
                return tracker;
            },
            [this](CurvantTracker& tracker, std::int64_t value) {
                ++tracker.initialized;
                initializedWith = value;
            },
            [](CurvantTracker& tracker) { return tracker.current; },
            [this](const QString& company, const QString& folder) { database << company + "/" + folder; },
        };
    }

    int created = 0;
    // Starts at -1 because 0 is the value expected from start-up; a call that never happened stays
    // visible.
    std::int64_t initializedWith = -1;
    QStringList database;
};

TEST(TarselProgramNameTest, NameFromDisplayName)
{
    // The result is not trimmed at the front: "Tarsel Quello" keeps the blank before "Quello". At
    // the end, the blank, the ".app" and the dot in "Quello.Tarsel.app" all go.
    const struct {
        const char* displayName;
        const char* name;
    } cases[] = {
        {"Quello Tarsel", "Quello"},   {"Quello Tarsel.app", "Quello"}, {"Quello Tarsel ", "Quello"},
        {"Tarsel Quello", " Quello"},  {"Quello", "Quello"},            {"Quello.Tarsel.app", "Quello"},
        {"QuelloTarsel", "Quello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(globals::ApplicationNameFromDisplayName(c.displayName), c.name) << c.displayName;
    EXPECT_EQ(globals::GetApplicationNameForTitle(), globals::GetApplicationName());
    EXPECT_EQ(globals::GetApplicationNameForTarselPrefsFolder(), globals::GetApplicationName());
}

TEST_F(TarselGlobalsTest, ReportsFolderIsCreatedOnce)
{
    const QString folder = globals::GetFolderItemForTarselReports("Veltrano", "QuelloTarsel");
    EXPECT_EQ(folder, Folder("Veltrano", "Quello") + "/Tarsel");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // "QuelloTarsel" was reduced to "Quello" above, so this call arrives at the same path and
    // finds the folder already there.
    EXPECT_EQ(globals::GetFolderItemForTarselReports("Veltrano", "Quello"), folder);
}

TEST_F(TarselGlobalsTest, StartUpLoadsSettingsAndTheDisplayUnderTest)
{
    globals::SetDisplayServices(Recording());
    globals::Constructor();

    const QString name = globals::GetApplicationName();
    const QString settings = Folder("Veltrano", name) + "/Preferences.xml";
    ASSERT_TRUE(QFileInfo::exists(settings));
    EXPECT_TRUE(ReadAll(settings).contains("App=\"" + name.toUtf8() + "\""));
    ASSERT_TRUE(globals::gNewPrefs);
    EXPECT_EQ(globals::gNewPrefs->Keys().size(), 35);

    ASSERT_TRUE(globals::gGammaTracker);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(globals::gGammaTracker->initialized, 1);
    EXPECT_EQ(initializedWith, 0);
    EXPECT_EQ(globals::gGamma, globals::gGammaTracker->current);
    EXPECT_EQ(database, QStringList{"Veltrano/" + name});

    // A tracker already there is kept and not initialised again.
    const auto tracker = globals::gGammaTracker;
    // Giving the kept tracker another display makes the second start-up read it again; a gGamma
    // left from the first run would fail the comparison below.
    tracker->current = std::make_shared<Curvant>();
    globals::Constructor();
    EXPECT_EQ(globals::gGammaTracker, tracker);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(tracker->initialized, 1);
    EXPECT_EQ(globals::gGamma, tracker->current);

    globals::Destructor();
    // The local copy still holds the tracker, so this checks that the global let go of it, not
    // that the object was destroyed.
    EXPECT_FALSE(globals::gGammaTracker);
}

TEST_F(TarselGlobalsTest, StartUpWithoutDisplayServicesFails)
{
    EXPECT_THROW(globals::Constructor(), std::logic_error);
    // A failed start-up is not rolled back: the preferences loaded before the throw stay in the
    // global until TearDown clears it.
    EXPECT_TRUE(globals::gNewPrefs) << "the settings come first";
}

TEST_F(TarselGlobalsTest, DisplayErrorShowsOnlyTheMessage)
{
    globals::DisplayError("Could not write the display list.", 17, "DisplayInfo", "WriteRecord", true, 2);
    EXPECT_EQ(mMessages, std::vector<std::string>{"Could not write the display list."});
}

class TarselKeyHandlingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must outlast this function.
        static int argc = 1;
        static char name[] = "tarsel_state_tests";
        static char* argv[] = {name, nullptr};
        // Lets the tests run without a display, while a platform already chosen in the environment
        // is respected.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        sApplication = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete sApplication;
        sApplication = nullptr;
    }
    static inline QApplication* sApplication = nullptr;

    QPushButton* AddButton(const char* text, bool isDefault, bool enabled, bool cancel = false)
    {
        auto* button = new QPushButton(text, &window);
        button->setDefault(isDefault);
        button->setEnabled(enabled);
        if (cancel)
            button->setProperty(globals::kCancelButtonProperty, true);
        // Records the label of each clicked button in order. The window owns the buttons and
        // deletes them with itself.
        QObject::connect(button, &QPushButton::clicked, [this, text] { pushed << text; });
        return button;
    }

    QWidget window;
    QStringList pushed;
};

TEST_F(TarselKeyHandlingTest, ReturnPushesTheFirstEnabledDefaultButton)
{
    // Added first on purpose: a search that stopped at the first default button without checking
    // whether it is enabled would find this one.
    AddButton("Disabled default", true, false);
    AddButton("Plain", false, true);
    AddButton("Default", true, true);
    EXPECT_TRUE(globals::ProcessKeyDown(&window, "\r"));
    // Character 3 has the same effect as a carriage return, hence two entries in the list below.
    EXPECT_TRUE(globals::ProcessKeyDown(&window, QString(QChar(3))));
    EXPECT_EQ(pushed, (QStringList{"Default", "Default"}));
    EXPECT_FALSE(globals::ProcessKeyDown(&window, "a"));
    EXPECT_FALSE(globals::ProcessKeyDown(&window, ""));
    EXPECT_FALSE(globals::PushNormalButton(&window, 2));
}

TEST_F(TarselKeyHandlingTest, EscapePushesTheCancelButton)
{
    AddButton("Default", true, true);
    // Escape does not fall back to the default button; had it done so, "Default" would also be in
    // the list checked below.
    EXPECT_FALSE(globals::ProcessKeyDown(&window, "\x1b")) << "no cancel button yet";
    AddButton("Cancel", false, true, true);
    EXPECT_TRUE(globals::ProcessKeyDown(&window, "\x1b"));
    EXPECT_EQ(pushed, QStringList{"Cancel"});

    // A dialog button box's reject button counts as well.
    QWidget dialog;
    // The box emits rejected when its Cancel button is clicked. That button was never given
    // kCancelButtonProperty, so it has to be found through the box.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    bool rejected = false;
    QObject::connect(box, &QDialogButtonBox::rejected, [&] { rejected = true; });
    EXPECT_TRUE(globals::PushNormalButton(&dialog, 1));
    EXPECT_TRUE(rejected);
}

} // namespace
