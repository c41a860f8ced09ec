/*
 * Zips a record file and posts it to a given address: on the calling thread for an error report,
 * on a worker thread for a share record. SendXML chooses between the two and puts each worker in
 * one process-wide list before starting it. At quit that list is walked twice, first to raise the
 * cancel flags and then to wait. One mutex and one condition variable serve all the workers, so a
 * wake-up may come from another upload and every waiter tests its own flag.
 */
#include "analysis/share/ShareUpload.h"

#include "analysis/share/ShareInfo.h"
#include "analysis/state/ProgramUtilities.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "shared/net/HttpsClient.h"

#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>

namespace ShareInfo {

namespace {

std::mutex gFinishMutex;
std::condition_variable gFinished;

} // namespace

UploadCURL::UploadCURL(const QString& file, std::string url) : mSrcFile(file), mURL(std::move(url))
{
    constexpr std::size_t kMaxZipBytes = 64 * 1024 * 1024;
    const qfolders::UserFile zip = qfolders::readUserFile(mSrcFile.toStdString(), kMaxZipBytes);
    if (zip.ok())
        mBuf = zip.bytes;
    // The clock starts here and not in Perform, so the time a worker needs to get going counts
    // towards the transfer's time limit.
    mStartTime = qclock::Clock::instance().microseconds();
}

void UploadCURL::Perform()
{
    qnet::TransferOptions options;
    options.startMicroseconds = mStartTime;
    options.cancel = &Cancel;
    const qnet::Reply reply =
        qnet::postFilePart(mURL, "Report", QFileInfo(mSrcFile).fileName().toStdString(), mBuf, options);
    // The result code and status are not examined: whatever came back is the reply.
    mResult += reply.body;
}

UploadCURLThread::UploadCURLThread(const QString& zip, std::string url)
    : Sender(std::make_unique<UploadCURL>(zip, std::move(url))), mSrcFile(zip)
{
}

UploadCURLThread::~UploadCURLThread()
{
    // Destroying a std::thread that is still joinable ends the program, so the transfer is
    // cancelled and waited for first. This also keeps the raw this captured in Start valid for as
    // long as the worker runs.
    if (mThread.joinable()) {
        Sender->Cancel = true;
        mThread.join();
    }
}

void UploadCURLThread::Start()
{
    mThread = std::thread([this] {
        Sender->Perform();
        QFile::remove(mSrcFile);
        {
            // The flag changes under the mutex so that Join cannot test it, miss the notification
            // and then sleep through its whole timeout.
            std::lock_guard lock(gFinishMutex);
            mFinished = true;
        }
        gFinished.notify_all();
    });
}

bool UploadCURLThread::Join(std::chrono::milliseconds timeout)
{
    // A thread that never started (its start failed) has nothing to wait for.
    if (!mThread.joinable() && !mFinished.load())
        return true;
    {
        std::unique_lock lock(gFinishMutex);
        if (!gFinished.wait_for(lock, timeout, [this] { return mFinished.load(); }))
            return false;
    }
    // The flag is set shortly before the thread function returns, so this join waits only for
    // those last steps.
    if (mThread.joinable())
        mThread.join();
    return true;
}

std::vector<std::shared_ptr<UploadCURLThread>>& mRunningUploads()
{
    static std::vector<std::shared_ptr<UploadCURLThread>> uploads;
    return uploads;
}

QString SendXML(const QString& recordFile, bool errorReport, const std::string& url)
{
    if (recordFile.isEmpty())
        return QString();
    try {
        const QString zip = CompressXML(recordFile);
        if (zip.isEmpty())
            return QString();
        if (errorReport) {
            UploadCURL sender(zip, url);
            sender.Perform();
            QFile::remove(zip);
            return QString::fromUtf8(sender.mResult.data(), int(sender.mResult.size())).trimmed();
        }
        auto upload = std::make_shared<UploadCURLThread>(zip, url);
        // The list's reference keeps the upload alive once SendXML has returned.
        mRunningUploads().push_back(upload);
        upload->Start();
        return QString();
    } catch (...) {
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: ShareInfo.SendXML-Unhandled Exception"));
        return QString();
    }
}

void CleanUpThreads()
{
    for (const auto& upload : mRunningUploads())
        upload->Sender->Cancel = true;
}

bool FinishUploads(std::chrono::milliseconds timeout)
{
    CleanUpThreads();
    // One deadline covers all uploads: with 3000 ms in all and 2000 ms spent on the first, the
    // second gets at most 1000 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool all = true;
    for (const auto& upload : mRunningUploads()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Join stands left of && so that it runs even after an earlier upload has timed out. Past
        // the deadline the wait is zero, which still joins the threads that have ended.
        all = upload->Join(std::max(left, std::chrono::milliseconds(0))) && all;
    }
    return all;
}

} // namespace ShareInfo
