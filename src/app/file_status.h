#pragma once
// Outcome of reading or writing a file: success, or a reason a user can read.
//
// `reason` is one English line naming the cause and the file (what
// kelvora-cli prints); `cause` and `systemError` let the program say the
// same in its own words.

#include <string>
#include <vector>

namespace kelvora {

enum class FileCause {
    None,
    System,  // the system refused: see systemError (errno)
    NotRegularFile,  // a folder-less special file: FIFO, device, socket
    IsFolder,  // a save named a folder where a file name is needed
    TooManyPoints,  // an area claims more points than any survey has
    NoMemory,  // an allocation failed
    Damaged,  // the contents do not make a valid file
};

struct FileStatus {
    bool ok = true;
    std::string reason;  // why it failed (empty on success)
    std::vector<std::string> warnings;  // what was skipped on a successful read
    int emptyAreas = 0;  // areas a raw data set left empty (among the warnings)
    FileCause cause = FileCause::None;
    int systemError = 0;  // errno when cause is System

    static FileStatus Success() { return {}; }
    static FileStatus Failure(std::string why, FileCause cause = FileCause::Damaged, int systemError = 0)
    {
        FileStatus s;
        s.ok = false;
        s.reason = std::move(why);
        s.cause = cause;
        s.systemError = systemError;
        return s;
    }
};

}  // namespace kelvora
