#pragma once
// Sequential byte sources and sinks for the file readers and writers.
//
// The result file is mostly point arrays whose memory layout equals the
// file layout, so readers and writers move them in one piece straight
// between the file and the records, with no intermediate copy of the file.

#include "file_status.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelvora {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies exactly n bytes into dst; false when fewer are left.
    virtual bool Read(void* dst, std::size_t n) = 0;
    // Bytes left, as far as the source knows (a file's size at opening).
    virtual uint64_t Remaining() const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const char* data, std::size_t size) : data_(data), size_(size) {}
    bool Read(void* dst, std::size_t n) override
    {
        if (n > size_ - pos_)
            return false;
        if (n)
            std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    uint64_t Remaining() const override { return size_ - pos_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Reads a file through a small buffer; large reads go straight to their
// destination.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens a regular file (never blocking on a FIFO or device).
    FileStatus Open(const std::string& path);
    bool Read(void* dst, std::size_t n) override;
    uint64_t Remaining() const override { return size_ - consumed_; }
    // Bytes read or passed so far: the offset Read goes on from.
    uint64_t Position() const { return consumed_; }
    // Passes over n bytes; false when fewer are left.
    bool Skip(uint64_t n);
    // Reads exactly n bytes at `offset`, apart from the sequential reads;
    // false when the file holds fewer there.
    bool ReadAt(uint64_t offset, void* dst, std::size_t n) const;

private:
    bool Fill();
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t consumed_ = 0;
    std::vector<char> buffer_;
    std::size_t bufferPos_ = 0;
    std::size_t bufferEnd_ = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* data, std::size_t n) = 0;
};

}  // namespace kelvora
