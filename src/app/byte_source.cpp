/*
 * Reads a file front to back through a buffer, with positioned reads on the side. Open must
 * succeed first, since it sets the descriptor, the size and the buffer that the rest use. Read
 * drains the buffer, then goes straight to the file or refills through Fill. The descriptor's own
 * offset runs ahead of consumed_ by the bytes still buffered.
 */
#include "byte_source.h"

#include "file_io.h"

#include <cerrno>
#include <unistd.h>

namespace kelvora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// read() until n bytes or the end; returns the count read, or -1.
ssize_t ReadFully(int fd, char* dst, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, dst + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileStatus FileSource::Open(const std::string& path)
{
    FileStatus status;
    fd_ = OpenRegularFileForReading(path, size_, status);
    if (fd_ < 0)
        return status;
    buffer_.resize(kBufferSize);
    return status;
}

// Call it only once the buffer is drained, since it overwrites from the start. False means end of
// file or a read error.
bool FileSource::Fill()
{
    const ssize_t r = ReadFully(fd_, buffer_.data(), buffer_.size());
    if (r <= 0)
        return false;
    bufferPos_ = 0;
    bufferEnd_ = static_cast<std::size_t>(r);
    return true;
}

bool FileSource::Read(void* dst, std::size_t n)
{
    if (n > Remaining())
        return false;
    auto* out = static_cast<char*>(dst);
    const std::size_t buffered = bufferEnd_ - bufferPos_;
    const std::size_t fromBuffer = n < buffered ? n : buffered;
    if (fromBuffer) {
        std::memcpy(out, buffer_.data() + bufferPos_, fromBuffer);
        bufferPos_ += fromBuffer;
    }
    std::size_t left = n - fromBuffer;
    out += fromBuffer;
    // With 1000 bytes buffered, a read of 100000 copies those and then reads 99000 directly, as
    // that is at least 65536.
    if (left >= buffer_.size()) {
        if (ReadFully(fd_, out, left) != static_cast<ssize_t>(left))
            return false;  // the file shrank under us
        left = 0;
    }
    while (left > 0) {
        if (!Fill())
            return false;
        const std::size_t take = left < bufferEnd_ ? left : bufferEnd_;
        std::memcpy(out, buffer_.data(), take);
        bufferPos_ = take;
        out += take;
        left -= take;
    }
    consumed_ += n;
    return true;
}

bool FileSource::Skip(uint64_t n)
{
    if (n > Remaining())
        return false;
    const std::size_t buffered = bufferEnd_ - bufferPos_;
    if (n <= buffered) {
        bufferPos_ += static_cast<std::size_t>(n);
    } else {
        // The descriptor already stands past the buffered bytes: with 100 buffered, skipping 1000
        // seeks only 900.
        if (::lseek(fd_, static_cast<off_t>(n - buffered), SEEK_CUR) < 0)
            return false;
        bufferPos_ = bufferEnd_ = 0;
    }
    consumed_ += n;
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* dst, std::size_t n) const
{
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        // pread leaves the descriptor's offset alone, so the buffer and the sequential position
        // stay valid.
        const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace kelvora
