#include "utility/browser/ProfileListLoader.h"

#include "platform/profile/Panelo.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <atomic>
#include <mutex>

namespace ProfileBrowser {

namespace {

// The lists are read on one thread kept for the program's life. The C library's
// allocator gives each thread that allocates an area of its own, which it keeps once
// the thread is gone: readers on threads that came and went (or two at once, a reading
// and the one it abandoned) left areas behind them that the next opening did not
// reuse, several MB a reading. The thread belongs to the application object, whose end
// waits for a reading under way as it waits for the toolkit's own threads.
QThreadPool& readerThread()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
    }
    return *pool;
}

} // namespace

// What a reading shares with the worker: the worker hands a batch over only while
// the reading is not abandoned, under the lock the loader abandons it under, so no
// batch is ever posted to a loader that has gone. A batch posted before the reading
// was abandoned is dropped when it arrives, or with the loader's posted events when
// the loader goes.
struct ProfileListLoader::Job {
    std::mutex mutex;
    std::atomic<bool> abandoned{false};
    ProfileListLoader* loader = nullptr;
};

namespace {

void read(const std::shared_ptr<ProfileListLoader::Job>& job, ProfileListLoader::Request request,
          const std::function<void(std::vector<ProfileRow>&&, bool)>& hand)
{
    const std::vector<std::string> candidates =
        request.candidates ? std::move(*request.candidates) : qprofile::panelo::GetInstalledProfilePathsArray();
    ProfileRowBuilder builder(std::move(request.filters), std::move(request.folders), std::move(request.display));
    std::vector<ProfileRow> batch;
    std::size_t batchSize = ProfileListLoader::kFirstBatch;
    for (const std::string& path : candidates) {
        if (job->abandoned)
            return;
        if (std::optional<ProfileRow> row = builder.row(path))
            batch.push_back(std::move(*row));
        if (batch.size() >= batchSize) {
            hand(std::move(batch), false);
            batch = {};
            batchSize = std::min(batchSize * 2, ProfileListLoader::kLargestBatch);
        }
    }
    hand(std::move(batch), true);
}

} // namespace

ProfileListLoader::ProfileListLoader(QObject* parent) : QObject(parent) {}

ProfileListLoader::~ProfileListLoader() { cancel(); }

void ProfileListLoader::start(Request request)
{
    cancel();
    auto job = std::make_shared<Job>();
    job->loader = this;
    job_ = job;
    // The worker starts at the next turn of the event loop: a reading that the
    // same turn abandons again (the opening fills the list twice) walks no folder.
    QMetaObject::invokeMethod(
        this, [this, job, request = std::move(request)]() mutable { launch(job, std::move(request)); },
        Qt::QueuedConnection);
}

void ProfileListLoader::launch(const std::shared_ptr<Job>& job, Request request)
{
    if (job != job_)
        return;
    readerThread().start([job, request = std::move(request)]() mutable {
        read(job, std::move(request), [&job](std::vector<ProfileRow>&& rows, bool last) {
            std::lock_guard lock(job->mutex);
            if (job->abandoned)
                return;
            auto batch = std::make_shared<std::vector<ProfileRow>>(std::move(rows));
            ProfileListLoader* loader = job->loader;
            QMetaObject::invokeMethod(
                loader, [loader, job, batch, last] { loader->deliver(job, std::move(*batch), last); },
                Qt::QueuedConnection);
        });
    });
}

void ProfileListLoader::giveBackMemory()
{
    // After the events already posted (the closed window's parts deleted later), so that
    // what they free is handed back too.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { readerThread().start([] { malloc_trim(0); }); });
}

bool ProfileListLoader::waitForReaders(int ms)
{
    return readerThread().waitForDone(ms);
}

void ProfileListLoader::cancel()
{
    if (!job_)
        return;
    {
        std::lock_guard lock(job_->mutex);
        job_->abandoned = true;
    }
    job_.reset();
}

void ProfileListLoader::deliver(const std::shared_ptr<Job>& job, std::vector<ProfileRow>&& rows, bool last)
{
    if (job != job_)
        return;
    if (last)
        job_.reset();
    if (!rows.empty() && onRows)
        onRows(std::move(rows));
    if (last && onFinished)
        onFinished();
}

} // namespace ProfileBrowser
