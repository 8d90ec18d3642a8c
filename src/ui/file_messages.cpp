/*
 * Maps a file status to one sentence for the user: first by its cause, then, for system errors, by
 * the errno value, with a general sentence when neither is specific.
 */
#include "file_messages.h"

#include "result_file.h"

#include <cerrno>
#include <cstring>

namespace kelvora::ui {

QString FileCauseText(const FileStatus& status, bool saving)
{
    switch (status.cause) {
    case FileCause::NotRegularFile: return QStringLiteral("不是普通文件。");
    case FileCause::IsFolder: return QStringLiteral("这是一个文件夹，请给出文件名。");
    case FileCause::TooManyPoints:
        return QStringLiteral("文件中的测区声称的测点数超过上限（%1 个），文件已损坏。").arg(kMaxAreaPoints);
    case FileCause::NoMemory: return QStringLiteral("内存不足。");
    case FileCause::System:
        switch (status.systemError) {
        case EACCES:
        case EPERM: return saving ? QStringLiteral("没有写入该文件的权限。") : QStringLiteral("没有读取该文件的权限。");
        case ENOSPC:
        case EDQUOT: return QStringLiteral("磁盘空间不足。");
        case EROFS: return QStringLiteral("文件所在的文件系统是只读的。");
        // A save would create a missing file, so here ENOENT points to the folder; on opening, the
        // file itself is missing.
        case ENOENT: return saving ? QStringLiteral("文件夹不存在。") : QStringLiteral("文件不存在。");
        case ENOTDIR: return QStringLiteral("路径中有一部分不是文件夹。");
        case ELOOP: return QStringLiteral("符号链接过多或成环。");
        case EIO: return QStringLiteral("读写设备时出错。");
        // The strerror text comes in the locale's encoding and without a full stop.
        default: return QString::fromLocal8Bit(std::strerror(status.systemError)) + QStringLiteral("。");
        }
    case FileCause::Damaged:
    // These causes name nothing more exact and take the general sentence below.
    case FileCause::None: break;
    }
    return saving ? QStringLiteral("写入失败。") : QStringLiteral("文件已损坏，或不是锈蚀仪的数据文件。");
}

}  // namespace kelvora::ui
