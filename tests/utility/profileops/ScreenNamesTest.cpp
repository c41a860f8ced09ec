// The browser's name for a display without a usable name of its own follows the
// suite's one rule for screen names: the built-in panel is named after the
// computer where the computer's model begins with a model name, else "Color LCD".

#include "utility/profileops/ScreenNames.h"

#include "shared/displays/DisplayNaming.h"
#include "shared/displays/DisplayPlatform.h"

#include <gtest/gtest.h>

namespace {

class ModelPlatform final : public quello::DisplayPlatform {
public:
    QString model;
    std::vector<quello::ActiveDisplay> displays;
    std::vector<quello::Screen> screenList;

    std::optional<std::vector<quello::ActiveDisplay>> activeDisplays() override { return displays; }
    std::optional<std::vector<quello::Screen>> screens() override { return screenList; }
    QString macModel() override { return model; }
    bool isARM() override { return false; }
    int isTranslated() override { return 0; }
};

} // namespace

TEST(ScreenNames, TheBuiltInPanelIsNamedAsTheSharedDisplayNameNamesIt)
{
    ModelPlatform platform;
    quello::ScopedDisplayPlatform scope(&platform);
    // A display whose product names say nothing, so that its shared name comes
    // from the screen's name too.
    quello::ActiveDisplay unnamed;
    unnamed.handle = 5;
    platform.displays.push_back(unnamed);

    struct Case {
        const char* screenName;
        const char* model;
        const char* shown;
    };
    const Case cases[] = {
        {"Built-in Retina Display", "iMac21,1", "iMac"},
        {"built-in retina display", "imac24,2", "iMac"},
        {"Built-in Retina Display", "MacBookPro18,3", "Color LCD"},
        {"Built-in Retina Display", "", "Color LCD"},
        {"Desk Panel", "iMac21,1", "Desk Panel"},
        {"", "iMac21,1", ""},
    };
    for (const Case& c : cases) {
        platform.model = QString::fromLatin1(c.model);
        platform.screenList = {quello::Screen{QString::fromLatin1(c.screenName), 5}};
        const QString shown = ProfileOps::ShownScreenName(QString::fromLatin1(c.screenName));
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.screenName << " on " << c.model;
        if (!shown.isEmpty()) {
            EXPECT_EQ(DeviceSupport::GetMonitorNameNEW(5), shown + QStringLiteral("-1"))
                << "the browser and the display names disagree for " << c.screenName << " on " << c.model;
        }
    }
}
