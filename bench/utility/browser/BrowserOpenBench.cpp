// The profile browser opened over a folder of 200, 2,000 and 20,000 display
// profiles, the real window on the offscreen platform in a private virtual world.
// Each repetition opens a new window and reports, in milliseconds from the start
// of its opening:
//   - shown_ms: the window is shown (its opening has returned);
//   - listed_ms: the list is whole and sorted (the window's ProfilesListed), also
//     the repetition's time;
//   - longest_turn_ms: the longest the GUI thread went without turning its event
//     loop from the start of the opening (how long a key or a click could wait),
//     the opening itself counted as one turn;
// and rows, the rows listed. The profiles' names sort in another order than their
// files are read in, so that every batch lands among the rows before it.
// Run the syscall count outside: strace -c -f bench-bin/utility_browser_bench.
#include "bench/utility/ProfileFolder.h"
#include "bench/utility/UtilityBenchWorld.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/state/Globals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The private world, the application object and one folder of profiles per size,
// made once for the process.
struct World {
    World() : world("browser-bench"), root(world.root)
    {
        app = std::make_unique<UtilityApp>();
        app->fProfileListWidths = QStringLiteral("72%,28%");
        app->fSortColumn = 0;
        app->fSortDirection = 1;
    }
    ~World() { app.reset(); }

    // The folder of `count` profiles (writeProfileFolder).
    const std::string& folder(int count)
    {
        auto found = folders.find(count);
        if (found != folders.end())
            return found->second;
        const std::string dir = root + "/profiles-" + std::to_string(count);
        writeProfileFolder(dir, root + "/model.icc", count);
        return folders.emplace(count, dir).first->second;
    }

    UtilityBenchWorld world;
    const std::string root;
    std::unique_ptr<UtilityApp> app;
    std::map<int, std::string> folders;
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_OpenBrowser(benchmark::State& state)
{
    World& world = TheWorld();
    const int count = int(state.range(0));
    qprofile::ProfileServices::instance().setProfileFolders({world.folder(count)});
    double shown = 0, listed = 0, longestTurn = 0;
    int rows = 0;
    for (auto _ : state) {
        ProfileBrowser::ProfileManagement window;
        App().fProfileManagement = &window;
        App().fDoingProfileManagement = true;
        QElapsedTimer clock;
        clock.start();
        window.Open();
        shown = double(clock.nsecsElapsed()) / 1e6;

        // The GUI thread's turns: a zero timer notes each one.
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        double longest = shown;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        turns.start(0);
        QEventLoop loop;
        QObject::connect(&window, &ProfileBrowser::ProfileManagement::ProfilesListed, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(60000);
        while (window.ProfilesListLoading() && limit.isActive())
            loop.exec();
        listed = double(clock.nsecsElapsed()) / 1e6;
        turns.stop();
        longestTurn = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        rows = window.ProfilesListBox()->rowCount();
        if (window.ProfilesListLoading())
            state.SkipWithError("the list was not read within 60 s");
        state.SetIterationTime(listed / 1000.0);
        window.Close();
        App().fProfileManagement = nullptr;
        App().fDoingProfileManagement = false;
    }
    state.counters["shown_ms"] = shown;
    state.counters["listed_ms"] = listed;
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["rows"] = rows;
}
// One opening a repetition, five repetitions: the aggregates give the spread.
BENCHMARK(BM_OpenBrowser)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
