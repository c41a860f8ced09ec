#pragma once
// The browser's list is read on a worker thread (one, kept for the program's life) and
// handed to the GUI thread in batches: the window is up at once and answers the user
// however many profiles the folders hold, while the rows come in. One reading at a time: a new one abandons
// the one before, and the rows of an abandoned reading that are still on their way
// are dropped.

#include "utility/browser/ProfileRows.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ProfileBrowser {

class ProfileListLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        // The candidate files in their order; none: the installed profiles, whose
        // folders are walked on the worker too.
        std::optional<std::vector<std::string>> candidates;
        Filters filters;
        ProfileFolders folders;
        DisplayProfileRef display;
    };

    explicit ProfileListLoader(QObject* parent = nullptr);
    ~ProfileListLoader() override;

    // Hands the allocator's free pages back to the system, on the readers' thread after
    // any reading still queued there: once a closed browser's list is freed, the
    // program holds what it held before the browser opened.
    static void giveBackMemory();

    // Waits, at most ms, until no reading (nor the handing back above) is under way or
    // waiting on the readers' thread; false where one still is.
    static bool waitForReaders(int ms);

    // Starts a reading, abandoning the one under way.
    void start(Request request);
    void cancel();
    bool busy() const { return job_ != nullptr; }

    // Called on the GUI thread: each batch of listed rows in the candidates' order,
    // then once the end of the reading (after its last batch).
    std::function<void(std::vector<ProfileRow>&& rows)> onRows;
    std::function<void()> onFinished;

    // The batches grow from the first, so that the first rows show at once and the
    // later ones cost the GUI thread few turns.
    static constexpr std::size_t kFirstBatch = 64;
    static constexpr std::size_t kLargestBatch = 2048;

    struct Job;

private:
    void launch(const std::shared_ptr<Job>& job, Request request);
    void deliver(const std::shared_ptr<Job>& job, std::vector<ProfileRow>&& rows, bool last);

    std::shared_ptr<Job> job_;
};

} // namespace ProfileBrowser
