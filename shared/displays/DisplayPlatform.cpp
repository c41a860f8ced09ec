/*
 * Supplies the display facts the naming code works from, taken from the display services and the
 * firmware. Both the active displays and the screens are built from one sorted list, so a
 * display's place in it becomes the number in its stored name. Callers reach the platform through
 * instance(), which prefers an installed object over the standard one.
 */
#include "shared/displays/DisplayPlatform.h"

#include "platform/display/DisplayServices.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <tuple>

namespace quello {

namespace {

// The model identifier as the firmware reports it; Linux keeps it in the DMI table.
QString firmwareModel()
{
    // The first file that opens and holds more than blanks wins; when neither does, the model is
    // empty and no iMac test succeeds.
    for (const char* path : {"/sys/devices/virtual/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // The device-tree text ends in a zero byte, the DMI text in a line end.
            const QString model = QString::fromUtf8(file.read(256)).remove(QChar(0)).trimmed();
            if (!model.isEmpty())
                return model;
        }
    }
    return QString();
}

class ServicesPlatform final : public DisplayPlatform {
public:
    explicit ServicesPlatform(qdisplay::DisplayServices* displays) : mDisplays(displays) {}

    std::optional<std::vector<ActiveDisplay>> activeDisplays() override
    {
        std::vector<ActiveDisplay> list;
        for (const auto& info : orderedDisplays()) {
            ActiveDisplay display;
            display.handle = info.id;
            display.vendorNumber = info.vendorId;
            display.modelNumber = info.modelId;
            // A nameless display gets no table at all, not an empty one, which makes OwnNameOf
            // keep "UNKNOWN-X" over "UNKNOWN".
            if (hasName(info))
                display.productNames = std::map<QString, QString>{{QStringLiteral("en_US"), name(info)}};
            display.connector = QString::fromStdString(info.outputName);
            list.push_back(std::move(display));
        }
        return list;
    }

    std::optional<std::vector<Screen>> screens() override
    {
        std::vector<Screen> list;
        for (const auto& info : orderedDisplays())
            list.push_back(Screen{hasName(info) ? name(info) : QString(), info.id});
        return list;
    }

    QString macModel() override
    {
        // Read once per process and shared by all objects of this class.
        static const QString model = firmwareModel();
        return model;
    }

    bool isARM() override
    {
#if defined(__aarch64__) || defined(__arm__)
        return true;
#else
        return false;
#endif
    }

    int isTranslated() override { return 0; }

private:
    // A null pointer means the process-wide services, looked up at each call. Given services are
    // not owned and must outlive this object.
    qdisplay::DisplayServices& services() { return mDisplays ? *mDisplays : qdisplay::DisplayServices::instance(); }
    std::vector<qdisplay::DisplayInfo> orderedDisplays()
    {
        std::vector<qdisplay::DisplayInfo> displays = services().activeDisplays();
        SortInNamingOrder(displays);
        return displays;
    }
    static bool hasName(const qdisplay::DisplayInfo& info)
    {
        return !info.productName.empty() && info.productName != "UNKNOWN";
    }
    static QString name(const qdisplay::DisplayInfo& info) { return QString::fromStdString(info.productName); }

    qdisplay::DisplayServices* mDisplays;
};

std::atomic<DisplayPlatform*> gInstalled{nullptr};

} // namespace

void SortInNamingOrder(std::vector<qdisplay::DisplayInfo>& displays)
{
    // Left to right, then by smaller y, then by id, so the order doesn't depend on how the
    // services list them. Displays at x = 0 and x = -1920 are numbered 2 and 1.
    std::stable_sort(displays.begin(), displays.end(), [](const qdisplay::DisplayInfo& a, const qdisplay::DisplayInfo& b) {
        return std::tie(a.bounds.x, a.bounds.y, a.id) < std::tie(b.bounds.x, b.bounds.y, b.id);
    });
}

DisplayPlatform& DisplayPlatform::instance()
{
    if (DisplayPlatform* installed = gInstalled.load())
        return *installed;
    static ServicesPlatform standard(nullptr);
    return standard;
}

DisplayPlatform* DisplayPlatform::setInstance(DisplayPlatform* platform)
{
    // Hands back the object installed before, so a caller can restore it; null returns to the
    // standard platform. Ownership stays with the caller.
    return gInstalled.exchange(platform);
}

std::unique_ptr<DisplayPlatform> DisplayPlatform::over(qdisplay::DisplayServices& displays)
{
    return std::make_unique<ServicesPlatform>(&displays);
}

} // namespace quello
