#include "file_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

FileStatus SystemFailure(const std::string& what, int err)
{
    return FileStatus::Failure(what + ": " + ErrnoText(err), FileCause::System, err);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's file-creation mask, read once when the program starts:
// setting it, even for a moment, would race with files other threads make.
const mode_t kProcessUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The descriptor a name of the process's own streams stands for
// (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() > prefix.size() && path.size() - prefix.size() < 9 &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            return std::stoi(path.substr(prefix.size()));
    }
    return -1;
}

// Reads a stream to its end, at most `maxBytes`.
FileStatus ReadWholeStream(int fd, const std::string& path, std::vector<char>& out, std::size_t maxBytes)
{
    std::vector<char> data;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemFailure("cannot read " + path, errno);
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes)
            return FileStatus::Failure(path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
        data.insert(data.end(), chunk.data(), chunk.data() + n);
    }
    out.swap(data);
    return FileStatus::Success();
}

}  // namespace

int OpenRegularFileForReading(const std::string& path, uint64_t& size, FileStatus& status)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        status = SystemFailure("cannot open " + path, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        status = SystemFailure("cannot open " + path, errno);
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        status = FileStatus::Failure(path + " is a folder, not a file", FileCause::IsFolder);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        status = FileStatus::Failure(path + " is not a regular file", FileCause::NotRegularFile);
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; clear the flag so reads behave normally
    // on every file system.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    status = FileStatus::Success();
    return fd;
}

FileStatus ReadWholeFile(const std::string& path, std::vector<char>& out, std::size_t maxBytes)
{
    // Standard input and the like: read as they come, never by a second open.
    if (const int stream = DescriptorNamed(path); stream >= 0)
        return ReadWholeStream(stream, path, out, maxBytes);
    FileStatus status;
    uint64_t fileSize = 0;
    const int fd = OpenRegularFileForReading(path, fileSize, status);
    if (fd < 0)
        return status;
    if (fileSize > maxBytes) {
        ::close(fd);
        return FileStatus::Failure(path + " is too large (" + std::to_string(fileSize) + " bytes)");
    }
    const auto size = static_cast<std::size_t>(fileSize);
    std::vector<char> data(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return SystemFailure("cannot read " + path, err);
        }
        if (n == 0)
            break;  // the file shrank while we read it
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    out.swap(data);
    return FileStatus::Success();
}

namespace {

// Buffers small writes; large ones go straight to the file.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
    bool Write(const void* data, std::size_t n) override
    {
        if (failed_)
            return false;
        const auto* p = static_cast<const char*>(data);
        if (buffer_.size() + n > kBuffer && !Flush())
            return false;
        if (n >= kBuffer)
            return WriteAll(p, n);
        buffer_.insert(buffer_.end(), p, p + n);
        return true;
    }
    bool Flush()
    {
        if (failed_)
            return false;
        const bool ok = WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    int Error() const { return error_; }

private:
    static constexpr std::size_t kBuffer = 1 << 20;
    bool WriteAll(const char* p, std::size_t n)
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd_, p + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error_ = w < 0 ? errno : EIO;
                failed_ = true;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        return true;
    }
    int fd_;
    std::vector<char> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Where a save really goes, after following links.
struct SaveTarget {
    std::string path;  // the final target
    bool exists = false;  // an existing regular file
    struct stat st {};  // its status when it exists
};

// "PATH" or, when a link led elsewhere, "PATH (→ TARGET)".
std::string Shown(const std::string& given, const std::string& final)
{
    return given == final ? given : given + " (link to " + final + ")";
}

FileStatus FileNameNeeded(const std::string& shown)
{
    return FileStatus::Failure("a file name is needed: " + shown + " is a folder", FileCause::IsFolder);
}

// Standard output, a pipe, a terminal, a FIFO or a character device: a
// stream with no old contents to keep, which a rename could not replace
// anyway, so it is written in place. A name of a descriptor (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) is written through the descriptor itself, so
// the shell's `>` and `>>` keep their meaning even when they lead to a file.
// Returns the descriptor to write to, -1 when `path` is saved atomically,
// or -2 with `status` set.
int OpenStreamTarget(const std::string& path, FileStatus& status)
{
    const int given = DescriptorNamed(path);
    struct stat st {};
    if (given >= 0) {
        if (::fstat(given, &st) != 0) {
            status = SystemFailure("cannot write " + path, errno);
            return -2;
        }
        if (S_ISDIR(st.st_mode)) {
            status = FileNameNeeded(path);
            return -2;
        }
        const int fd = ::fcntl(given, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            status = SystemFailure("cannot write " + path, errno);
        return fd < 0 ? -2 : fd;
    }
    if (::stat(path.c_str(), &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return -1;
    // Without a reader a FIFO would block the open forever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        status = err == ENXIO ? FileStatus::Failure(path + " is not a regular file, and no process reads from it",
                                                    FileCause::NotRegularFile, err)
                              : SystemFailure("cannot write " + path, err);
        return -2;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FileStatus WriteStream(int fd, const std::string& path, const std::function<bool(ByteSink&)>& produce)
{
    FdSink sink(fd);
    const bool written = produce(sink) && sink.Flush();
    const int err = written ? 0 : (sink.Error() ? sink.Error() : EIO);
    if (::close(fd) != 0 && written && errno != EINTR)
        return SystemFailure("cannot write " + path, errno);
    return written ? FileStatus::Success() : SystemFailure("cannot write " + path, err);
}

FileStatus ResolveSaveTarget(const std::string& path, SaveTarget& out)
{
    if (path.empty())
        return FileStatus::Failure("a file name is needed", FileCause::IsFolder);
    if (path.back() == '/')
        return FileNameNeeded(path);
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT)
                return SystemFailure("cannot write " + Shown(path, current), err);
            // A new file, or the missing target of a dangling link: it is
            // created as writing it in place would, so its folder must exist.
            struct stat folder {};
            const std::string dir = FolderOf(current);
            if (::stat(dir.c_str(), &folder) != 0)
                return SystemFailure("cannot create " + Shown(path, current), errno);
            if (!S_ISDIR(folder.st_mode))
                return SystemFailure("cannot create " + Shown(path, current), ENOTDIR);
            out.path = current;
            out.exists = false;
            return FileStatus::Success();
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return SystemFailure("cannot write " + path, ELOOP);
            // The kernel's rule for links in sticky world-writable folders
            // (/tmp): one is followed only when it is the user's own or the
            // folder's owner's. Replacing its target ourselves would bypass
            // that rule, so it is kept here too.
            struct stat folder {};
            const std::string dir = FolderOf(current);
            if (::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
                st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
                return FileStatus::Failure("cannot write " + Shown(path, current) +
                                               ": it is a link of another user's in the shared folder " + dir +
                                               ", which is not followed",
                                           FileCause::System, EACCES);
            std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
            if (n < 0)
                return SystemFailure("cannot write " + Shown(path, current), errno);
            if (static_cast<std::size_t>(n) >= link.size())
                return SystemFailure("cannot write " + Shown(path, current), ENAMETOOLONG);
            const std::string target(link.data(), static_cast<std::size_t>(n));
            if (target.empty())
                return SystemFailure("cannot write " + Shown(path, current), ENOENT);
            current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
            if (current.back() == '/')
                current.pop_back();
            continue;
        }
        if (S_ISDIR(st.st_mode))
            return FileNameNeeded(Shown(path, current));
        if (!S_ISREG(st.st_mode))
            return FileStatus::Failure(Shown(path, current) + " is not a regular file", FileCause::NotRegularFile);
        out.path = current;
        out.exists = true;
        out.st = st;
        // Replacing needs only the folder's permission; writing in place
        // needs the file's. Ask for exactly what writing in place would.
        const int probe = ::open(current.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return SystemFailure("cannot write " + Shown(path, current), errno);
        ::close(probe);
        return FileStatus::Success();
    }
}

std::string RandomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto seed = static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<uintptr_t>(&bytes);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string s;
    for (unsigned char b : bytes)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// Files being saved get names only for a moment (between the link into the
// folder and the rename) or, where the file system has no unnamed files,
// while they are written: ".kelvora-<pid>-" and a random part, so a save
// killed in that moment leaves a name that tells whose it was.
constexpr char kTempMark[] = ".kelvora-";
std::string TempPrefix(const std::string& folder)
{
    return folder + "/" + kTempMark + std::to_string(::getpid()) + "-";
}

// Removes what killed saves of this user left in `folder`: files named as
// above whose process is gone. Each folder is looked through once per
// process, at its first save (a batch saves thousands into one folder).
void RemoveStaleTempFiles(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cleaned.insert(folder).second)
            return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, sizeof kTempMark - 1, kTempMark) != 0)
            continue;
        // ".kelvora-<pid>-<random>"
        const std::string rest = name.substr(sizeof kTempMark - 1);
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 >= rest.size() ||
            rest.find_first_not_of("0123456789") != dash)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid > INT_MAX || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;  // its save may still be running
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        ::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// A file being written: unnamed (O_TMPFILE) where the file system allows
// it, else a hidden name beside the target. Removed unless committed.
class TempFile {
public:
    explicit TempFile(std::string folder) : folder_(std::move(folder)) {}
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlink(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // `reopenable`: the file must be reachable by a name a library can
    // open, which an unnamed file is only through /proc.
    int Create(bool reopenable)
    {
        const bool proc = !reopenable || ::access("/proc/self/fd", X_OK) == 0;
        fd_ = proc ? ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
        if (fd_ >= 0)
            return 0;
        const int err = proc ? errno : EOPNOTSUPP;
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL)
            return err;
        std::string pattern = TempPrefix(folder_) + "XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd_ < 0)
            return errno;
        name_ = buf.data();
        return 0;
    }
    int Fd() const { return fd_; }
    // A name that opens the file being written.
    std::string OpenName() const { return name_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : name_; }

    // Closes the complete file and gives it a (hidden) name in the folder.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (name_.empty()) {
            // Unnamed: link it in through /proc before closing.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            int err = 0;
            for (int attempt = 0; attempt < 16; ++attempt) {
                const std::string candidate = TempPrefix(folder_) + RandomSuffix();
                // Through /proc; where it is not mounted, by the descriptor
                // itself (which needs CAP_DAC_READ_SEARCH).
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                    (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                    name_ = candidate;
                    err = 0;
                    break;
                }
                err = errno;
                if (err != EEXIST)
                    break;
            }
            if (::close(fd) != 0 && err == 0)
                err = errno;
            return err;
        }
        return ::close(fd) != 0 ? errno : 0;
    }

    // Renames the named file over `target`; afterwards nothing is removed.
    int RenameOver(const std::string& target)
    {
        if (::rename(name_.c_str(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    std::string folder_;
    std::string name_;
    int fd_ = -1;
};

int SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself is done.
    return err == EINVAL || err == EROFS ? 0 : err;
}

}  // namespace

FileStatus WriteFileAtomically(const std::string& path, const char* data, std::size_t size)
{
    return WriteFileAtomically(path, [&](ByteSink& sink) { return sink.Write(data, size); });
}

namespace {

// The save itself: `produce` fills the new file (by its descriptor or by a
// name that opens it) and returns false, with `err` set where it knows the
// cause, when it could not.
FileStatus SaveThrough(const std::string& path, bool reopenable,
                       const std::function<bool(TempFile& tmp, int& err)>& produce)
{
    SaveTarget target;
    FileStatus st = ResolveSaveTarget(path, target);
    if (!st.ok)
        return st;
    const std::string shown = Shown(path, target.path);
    const std::string folder = FolderOf(target.path);
    RemoveStaleTempFiles(folder);

    TempFile tmp(folder);
    if (const int err = tmp.Create(reopenable))
        return SystemFailure("cannot create " + shown, err);
    const int fd = tmp.Fd();

    mode_t mode = 0666 & ~kProcessUmask;
    if (target.exists) {
        mode = target.st.st_mode & 07777;
        // Keep the owner and group where the user may (the owner itself may
        // keep a group it belongs to; root keeps both); otherwise the file
        // becomes the user's, as any new file would.
        if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
            if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) != 0) {
                // Neither could be kept: the file is the user's, as a new file is.
            }
        }
    }
    if (::fchmod(fd, mode) != 0)
        return SystemFailure("cannot write " + shown, errno);

    int produceError = 0;
    if (!produce(tmp, produceError))
        return SystemFailure("cannot write " + shown, produceError ? produceError : EIO);
    if (::fsync(fd) != 0)
        return SystemFailure("cannot write " + shown, errno);
    if (const int err = tmp.Close())
        return SystemFailure("cannot write " + shown, err);
    if (const int err = tmp.RenameOver(target.path))
        return SystemFailure("cannot replace " + shown, err);
    if (const int err = SyncFolder(folder))
        return SystemFailure("cannot write " + shown, err);
    return FileStatus::Success();
}

}  // namespace

FileStatus WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& produce)
{
    FileStatus streamStatus;
    if (const int stream = OpenStreamTarget(path, streamStatus); stream != -1)
        return stream >= 0 ? WriteStream(stream, path, produce) : streamStatus;
    return SaveThrough(path, false, [&](TempFile& tmp, int& err) {
        FdSink sink(tmp.Fd());
        const bool ok = produce(sink) && sink.Flush();
        err = sink.Error();
        return ok;
    });
}

FileStatus WriteFileAtomicallyByName(const std::string& path, const std::function<bool(const std::string&)>& produce)
{
    FileStatus streamStatus;
    const int stream = OpenStreamTarget(path, streamStatus);
    if (stream == -2)
        return streamStatus;
    if (stream >= 0) {
        // A library may seek in what it writes, which a pipe does not allow:
        // it writes an unnamed file of the temporary folder, then copied.
        const char* tmpdir = std::getenv("TMPDIR");
        const std::string scratchFolder = tmpdir && *tmpdir ? tmpdir : "/tmp";
        const int scratch = ::open(scratchFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (scratch < 0) {
            const int err = errno;
            ::close(stream);
            return SystemFailure("cannot create a scratch file in " + scratchFolder, err);
        }
        const bool made = produce("/proc/self/fd/" + std::to_string(scratch));
        const FileStatus written = WriteStream(stream, path, [&](ByteSink& sink) {
            if (!made || ::lseek(scratch, 0, SEEK_SET) != 0)
                return false;
            std::vector<char> chunk(std::size_t{1} << 16);
            for (;;) {
                const ssize_t n = ::read(scratch, chunk.data(), chunk.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n == 0;
                if (!sink.Write(chunk.data(), static_cast<std::size_t>(n)))
                    return false;
            }
        });
        ::close(scratch);
        return written;
    }
    return SaveThrough(path, true, [&](TempFile& tmp, int&) { return produce(tmp.OpenName()); });
}

}  // namespace kelvora
