#include "engine/lut/CubeRowStream.h"

#include <cstring>

#include "engine/files/FileReplace.h"

namespace trelmo {
namespace {

// The least run of rows worth a write of its own while others are still worked out.
constexpr size_t kWriteStep = 64 * 1024;

}   // namespace

CubeRowStream::CubeRowStream(FileReplacement& file, const QByteArray& header, int rows, size_t usualRow)
    : mFile(file), mHeader(size_t(header.size())), mUsualRow(usualRow), mRows(rows),
      mUsual(int(mHeader + usualRow * size_t(rows)), Qt::Uninitialized), mApart(static_cast<size_t>(rows)),
      mPut(static_cast<size_t>(rows)) {
    mFile.write(header.constData(), mHeader);
}

void CubeRowStream::put(int row, const char* bytes, size_t length) {
    if (length == mUsualRow)
        std::memcpy(mUsual.data() + mHeader + mUsualRow * size_t(row), bytes, length);
    else
        mApart[size_t(row)].assign(bytes, length);
    mPut[size_t(row)].store(true, std::memory_order_release);
    // Whoever finds the file free writes; a row put meanwhile is written by the next
    // writer, or by finish().
    if (mWriting.try_lock()) {
        writeDone(kWriteStep);
        mWriting.unlock();
    }
}

void CubeRowStream::finish() {
    const std::lock_guard<std::mutex> held(mWriting);
    writeDone(0);
}

void CubeRowStream::writeDone(size_t least) {
    while (mAllPut < mRows && mPut[size_t(mAllPut)].load(std::memory_order_acquire))
        mAllPut++;
    const int end = mAllPut;
    if (end < mRows && size_t(end - mWritten) * mUsualRow < least)
        return;
    // Rows of the usual length side by side go in one write.
    for (int row = mWritten; row < end;) {
        const std::string& apart = mApart[size_t(row)];
        if (!apart.empty()) {
            mFile.write(apart.data(), apart.size());
            row++;
            continue;
        }
        int last = row + 1;
        while (last < end && mApart[size_t(last)].empty())
            last++;
        mFile.write(mUsual.constData() + mHeader + mUsualRow * size_t(row), mUsualRow * size_t(last - row));
        row = last;
    }
    mWritten = end;
}

}   // namespace trelmo
