/*
 * Claims fresh file names in a folder private to the user. A claim first has the folder made and
 * vetted, then tries numbered names until an exclusive create succeeds, and the empty file left
 * behind holds the name. The output strings are set only on success.
 */
#include "working_copies.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora::report {
namespace {

FileStatus SystemFailure(const std::string& what, int err)
{
    return FileStatus::Failure(what + ": " + std::strerror(err), FileCause::System, err);
}

}  // namespace

FileStatus WorkingCopyFolder(std::string& folder)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString parent = base + QStringLiteral("/Kelvora/Kelvora");
    // The result is not looked at: with the parent missing, mkdir below fails and reports the
    // reason.
    QDir().mkpath(parent);
    const std::string path = parent.toStdString() + "/outputs";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return SystemFailure("cannot create the folder " + path, errno);
    struct stat st {};
    // lstat looks at the entry itself, so a link fails the S_ISDIR test even when it leads to a
    // folder.
    if (::lstat(path.c_str(), &st) != 0)
        return SystemFailure("cannot create the folder " + path, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return FileStatus::Failure(path + " is not a folder of this user's; nothing is written there",
                                   FileCause::System, EACCES);
    // Mode 0755 & 077 leaves 055, so the folder is narrowed to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return SystemFailure("cannot make the folder " + path + " private", errno);
    folder = path;
    return FileStatus::Success();
}

FileStatus NewWorkingCopy(const std::string& fileName, std::string& path)
{
    std::string folder;
    const FileStatus st = WorkingCopyFolder(folder);
    if (!st.ok)
        return st;
    // Only the last dot splits: "a.b.docx" becomes "a.b-2.docx".
    const auto dot = fileName.find_last_of('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (int k = 1; k < 100000; ++k) {
        const std::string candidate = folder + "/" + (k == 1 ? stem : stem + "-" + std::to_string(k)) + extension;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            path = candidate;
            return FileStatus::Success();
        }
        // Only a taken name moves on to the next number; another error ends the search at once.
        if (errno != EEXIST)
            return SystemFailure("cannot create " + candidate, errno);
    }
    return FileStatus::Failure("no free name for " + fileName + " in " + folder, FileCause::System, EEXIST);
}

}  // namespace kelvora::report
