#include "engine/lut/CubeRowStream.h"

#include <algorithm>
#include <cstring>

#include <sys/uio.h>

#include "engine/files/FileReplace.h"

namespace trelmo {
namespace {

// The least run of rows worth a write of its own while others are still worked out, and
// about the size of a block of rows.
constexpr size_t kWriteStep = 64 * 1024;

}   // namespace

CubeRowStream::CubeRowStream(FileReplacement& file, const QByteArray& header, int rows, size_t usualRow)
    : mFile(file), mUsualRow(usualRow), mRows(rows),
      mBlockRows(int(std::max<size_t>(1, kWriteStep / std::max<size_t>(1, usualRow)))),
      mBlocks(static_cast<size_t>((rows + mBlockRows - 1) / mBlockRows)), mApart(static_cast<size_t>(rows)),
      mPut(static_cast<size_t>(rows)) {
    mFile.write(header.constData(), size_t(header.size()));
}

CubeRowStream::~CubeRowStream() = default;

char* CubeRowStream::blockOf(int row) {
    std::atomic<char*>& slot = mBlocks[size_t(row / mBlockRows)];
    char* block = slot.load(std::memory_order_acquire);
    if (block)
        return block;
    {
        const std::lock_guard<std::mutex> held(mSpareLock);
        if (mSpare.empty()) {
            mMade.emplace_back(new char[mUsualRow * size_t(mBlockRows)]);
            mSpare.push_back(mMade.back().get());
        }
        block = mSpare.back();
        mSpare.pop_back();
    }
    char* found = nullptr;
    if (slot.compare_exchange_strong(found, block, std::memory_order_acq_rel, std::memory_order_acquire))
        return block;
    // Another row of the block came first.
    const std::lock_guard<std::mutex> held(mSpareLock);
    mSpare.push_back(block);
    return found;
}

void CubeRowStream::put(int row, const char* bytes, size_t length) {
    if (length == mUsualRow)
        std::memcpy(blockOf(row) + mUsualRow * size_t(row % mBlockRows), bytes, length);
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
    // Every row put since the last write goes in one write: each run of rows of the usual
    // length side by side in a block as one piece, each row apart as another.
    std::vector<iovec> pieces;
    for (int row = mWritten; row < end;) {
        const std::string& apart = mApart[size_t(row)];
        if (!apart.empty()) {
            pieces.push_back({const_cast<char*>(apart.data()), apart.size()});
            row++;
            continue;
        }
        const int blockEnd = std::min(end, (row / mBlockRows + 1) * mBlockRows);
        int last = row + 1;
        while (last < blockEnd && mApart[size_t(last)].empty())
            last++;
        char* block = mBlocks[size_t(row / mBlockRows)].load(std::memory_order_acquire);
        pieces.push_back({block + mUsualRow * size_t(row % mBlockRows), mUsualRow * size_t(last - row)});
        row = last;
    }
    if (!pieces.empty())
        mFile.write(pieces.data(), int(pieces.size()));
    // Every row of the blocks before the first not wholly written is in the file, so no
    // row will be put in them again.
    const int wholeBlocks = end == mRows ? int(mBlocks.size()) : end / mBlockRows;
    std::vector<char*> written;
    for (int b = mWritten / mBlockRows; b < wholeBlocks; b++)
        if (char* block = mBlocks[size_t(b)].exchange(nullptr, std::memory_order_acq_rel))
            written.push_back(block);
    mWritten = end;
    if (!written.empty()) {
        const std::lock_guard<std::mutex> held(mSpareLock);
        mSpare.insert(mSpare.end(), written.begin(), written.end());
    }
}

}   // namespace trelmo
