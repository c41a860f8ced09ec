/*
 * Maps a setting's stored text to a row of a rising value list, and a row back to its value.
 */
#include "utility/settings/SettingLists.h"

#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"

namespace settingslists {

int RowForStoredText(std::span<const std::int64_t> values, const QString& stored)
{
    const std::int64_t v = quello::TruncToInt<std::int64_t>(quello::LeadingNumberOrZero(stored.trimmed().toStdString()));
    int row = 0;
    // The last value is not compared, so 99999 seconds still gives the last row, 12; 45 seconds
    // gives row 2.
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        if (v > values[k])
            row = static_cast<int>(k) + 1;
    }
    return row;
}

std::int64_t ValueForRow(std::span<const std::int64_t> values, int row)
{
    if (row < 0 || row >= static_cast<int>(values.size()))
        return values.back();
    return values[static_cast<std::size_t>(row)];
}

} // namespace settingslists
