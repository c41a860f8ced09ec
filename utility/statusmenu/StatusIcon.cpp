#include "utility/statusmenu/StatusIcon.h"

#include "platform/statusitem/StatusItem.h"
#include "utility/app/UtilityApp.h"
#include "utility/texts/UtilityTexts.h"


namespace statusmenu {

qstatus::StatusItem*& statusItem()
{
    static qstatus::StatusItem* item = nullptr;
    return item;
}

void DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                   std::int64_t certified)
{
    // The application keeps the states and their largest; the picture follows
    // only a change of the largest.
    const std::int64_t shown = app.fMenuIconCode;
    utility::UtilitySubsystems().DoSetMenuIcon(app, ambient, lut, recal, certified);
    const std::int64_t code = app.fMenuIconCode;
    if (code == shown)
        return;
    qstatus::StatusItem* item = statusItem();
    if (!item)
        return;
    // No check reports a state outside 0 to 2; anything above shows the warning.
    const qstatus::Icon icon = code <= 0 ? qstatus::Icon::OK : code == 1 ? qstatus::Icon::Disconnected
                                                                          : qstatus::Icon::Warning;
    item->setIcon(icon, true);
    DoSetToolTip(app);
}

void DoSetToolTip(UtilityApp& app)
{
    QString tip = QStringLiteral("QuelloUtility");
    if (app.fWhatsNewShow)
        tip += QStringLiteral(" - ") + FennickStrings::kWhatsNewTooltipExtra();
    if (qstatus::StatusItem* item = statusItem())
        item->setToolTip(tip);
}

} // namespace statusmenu
