#include "utility/browser/ProfileListLoader.h"

#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ProfileBrowser;

namespace {

// A reading abandoned for another (the filter changed while the list came in) had
// rows on their way: posted already, or still being read. None of them may join the
// new list, and the abandoned reading's end is never reported.
TEST(ProfileListLoaderTest, NoRowOfAnAbandonedReadingComesAfterTheNextOneStarts)
{
    testsupport::ensureApplication();
    const std::string folder = testsupport::makeTempFolder("quello-loader");
    ProfileListLoader::Request first;
    first.candidates.emplace();
    for (int i = 0; i < 300; ++i) {
        fixtures::ProfileSpec s;
        s.description = "First " + std::to_string(i);
        first.candidates->push_back(fixtures::writeProfile(folder + "/first" + std::to_string(i) + ".icc", s));
    }
    fixtures::ProfileSpec s;
    s.description = "Second";
    ProfileListLoader::Request second;
    second.candidates = std::vector<std::string>{fixtures::writeProfile(folder + "/second.icc", s)};
    first.filters.type = second.filters.type = 0;

    ProfileListLoader loader;
    std::vector<std::vector<QString>> batches;
    int ends = 0;
    loader.onRows = [&](std::vector<ProfileRow>&& rows) {
        std::vector<QString> names;
        for (const ProfileRow& r : rows)
            names.push_back(r.name);
        batches.push_back(names);
        // Inside the first reading's first batch, once the worker has read the rest
        // and posted it: all of it waits behind this call.
        if (batches.size() == 1) {
            EXPECT_TRUE(ProfileListLoader::waitForReaders(20000)) << "the first reading did not end within 20 s";
            loader.start(second);
        }
    };
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    loader.onFinished = [&] {
        ++ends;
        loop.quit();
    };
    limit.start(20000);
    loader.start(first);
    loop.exec();
    ASSERT_EQ(ends, 1) << "no reading ended within 20 s";
    EXPECT_FALSE(loader.busy());
    // Whatever the abandoned reading had left is dropped, even later.
    testsupport::WindowDriver::processEvents(5);
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), ProfileListLoader::kFirstBatch);
    EXPECT_EQ(batches[0].front(), "First 0");
    EXPECT_EQ(batches[1], std::vector<QString>{"Second"});
    std::filesystem::remove_all(folder);
}

} // namespace
