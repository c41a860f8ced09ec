#pragma once

// The rows of a .cube table on their way to its file. Workers hand in rows in any order
// and from any thread; the file takes them in file order as soon as those before them are
// in, in runs long enough to be worth a write, so that the disk takes the table while
// the rest is worked out. A row of the usual length waits in its place in a block of rows
// (some 64 KiB); a block goes back to be used again once its rows are written, so that
// the rows in flight, not the whole table, are held, and the same memory takes the table
// from start to end. A row of another length (a sign, "nan") waits apart.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>

namespace trelmo {

class FileReplacement;

class CubeRowStream {
public:
    // The header goes to the file at once.
    CubeRowStream(FileReplacement& file, const QByteArray& header, int rows, size_t usualRow);
    CubeRowStream(const CubeRowStream&) = delete;
    CubeRowStream& operator=(const CubeRowStream&) = delete;
    ~CubeRowStream();

    // Row `row`'s bytes; each row once.
    void put(int row, const char* bytes, size_t length);
    // Writes the rows not yet written; every row has been put.
    void finish();

private:
    // Writes the rows put that follow those written, if they come to at least `least`
    // bytes or end the table, and gives back the blocks written; the caller holds
    // mWriting.
    void writeDone(size_t least);
    // The memory of the block of `row`, taken from those given back (or made) by the first
    // row of the block put.
    char* blockOf(int row);

    FileReplacement& mFile;
    const size_t mUsualRow;
    const int mRows;
    const int mBlockRows;
    std::vector<std::atomic<char*>> mBlocks;
    std::vector<std::string> mApart;
    std::vector<std::atomic<bool>> mPut;
    std::mutex mWriting;
    // Under mWriting: the rows written, and the rows known to be put (every row before
    // it is).
    int mWritten = 0;
    int mAllPut = 0;
    // Under mSpareLock: the blocks made, and those not in use.
    std::mutex mSpareLock;
    std::vector<std::unique_ptr<char[]>> mMade;
    std::vector<char*> mSpare;
};

}   // namespace trelmo
