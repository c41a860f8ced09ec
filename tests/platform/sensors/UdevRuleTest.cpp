// The shipped udev rule grants the logged-in user exactly the suite's colorimeters.
#include "tests/support/BuildPaths.h"
#include "platform/sensors/SensorBus.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>

using namespace qsensors;

// Collects the vendor and product pair of every rule line and compares the set with the ids of the
// known models.
TEST(ColorimeterUdevRule, GrantsEveryModelsIdsToTheSeatUser)
{
    std::ifstream rules(std::string(QUELLO_SOURCE_DIR) + "/data/udev/70-quello-colorimeters.rules");
    ASSERT_TRUE(rules) << "data/udev/70-quello-colorimeters.rules is missing";
    // Matches only lower-case, four-digit ids, vendor before product; a rule written otherwise
    // stops the test below.
    const QRegularExpression ids(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})")re");
    std::set<std::pair<std::string, std::string>> granted;
    std::string line;
    while (std::getline(rules, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const QRegularExpressionMatch m = ids.match(QString::fromStdString(line));
        ASSERT_TRUE(m.hasMatch()) << "a rule without both ids: " << line;
        EXPECT_NE(line.find(R"(SUBSYSTEM=="usb")"), std::string::npos) << line;
        EXPECT_NE(line.find(R"(ENV{DEVTYPE}=="usb_device")"), std::string::npos) << line;
        EXPECT_NE(line.find(R"(TAG+="uaccess")"), std::string::npos) << line;
        granted.insert({m.captured(1).toStdString(), m.captured(2).toStdString()});
    }
    // Four digits and the terminating null fill the buffer exactly.
    const auto hex = [](unsigned id) {
        char text[5];
        std::snprintf(text, sizeof text, "%04x", id);
        return std::string(text);
    };
    std::set<std::pair<std::string, std::string>> expected;
    // Uses the default vendor id, not sensorVendorId(), so the environment has no influence.
    for (const unsigned product : {kQuelloRProduct, kQuelloMProduct, kQuelloMProductAlt, kQuelloEProduct})
        expected.insert({hex(kDefaultVendorId), hex(product)});
    // Equality works both ways: a model without a rule fails, and so does a rule for a device
    // outside the list. A repeated rule goes unnoticed, as the set merges it.
    EXPECT_EQ(granted, expected);
}
