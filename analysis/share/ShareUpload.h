#pragma once
// The upload of a record file: zipped beside it (ShareInfo::CompressXML) and
// posted as a one-part multipart form ("Report", the zip's name, its bytes) over
// HTTPS. An error report goes synchronously and answers the server's reply; a
// share record goes on a worker thread of its own. Every transfer ends at the
// first progress report more than 5 seconds after it was prepared.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ShareInfo {

// One prepared transfer: options set, the zip's bytes in memory, the clock started.
class UploadCURL {
public:
    UploadCURL(const QString& file, std::string url);

    // Runs the transfer on the calling thread; the reply body lands in mResult.
    void Perform();

    std::string mResult;
    std::atomic<bool> Cancel{false};

private:
    std::string mBuf;
    QString mSrcFile;
    std::string mURL;
    std::int64_t mStartTime = 0;
};

// A share upload on a thread of its own; the zip is deleted when it has ended.
class UploadCURLThread {
public:
    UploadCURLThread(const QString& zip, std::string url);
    ~UploadCURLThread();
    void Start();
    bool Finished() const { return mFinished.load(); }
    // Waits at most timeout for the thread; true when it has ended or never started.
    bool Join(std::chrono::milliseconds timeout);

    std::unique_ptr<UploadCURL> Sender;

private:
    QString mSrcFile;
    std::thread mThread;
    std::atomic<bool> mFinished{false};
};

// The share uploads started in this run, oldest first.
std::vector<std::shared_ptr<UploadCURLThread>>& mRunningUploads();

// Zips and sends a record file (empty: nothing to send) to url. For an error
// report the trimmed reply body; otherwise empty at once. Never throws.
QString SendXML(const QString& recordFile, bool errorReport, const std::string& url);

// Asks every running share upload to stop and returns at once.
void CleanUpThreads();
// At quit: CleanUpThreads, then waits for the threads, at most timeout in all, so
// no running thread outlives the program's objects. True when all have ended.
bool FinishUploads(std::chrono::milliseconds timeout);

} // namespace ShareInfo
