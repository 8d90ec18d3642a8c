#pragma once
// Where the desktop program puts the reports and workbooks it makes and
// opens with the desktop's default application.
//
// They go into a folder of the user's own (the data folder,
// $XDG_DATA_HOME/Kelvora/Kelvora/outputs, mode 0700), never to a fixed name
// in the shared temporary folder: there another user could plant a link
// under that name, or own the name already. Every report and export gets a
// name of its own ("钢筋锈蚀报告文档.docx", then "钢筋锈蚀报告文档-2.docx",
// ...), so a workbook the user edited and saved is never replaced by the
// next export.

#include "file_status.h"

#include <string>

namespace kelvora::report {

// The working copies' folder, made on first use with mode 0700. Refused
// when it exists but is not a folder of this user's (a link, another
// user's); a folder of this user's that others may enter is made private.
FileStatus WorkingCopyFolder(std::string& folder);

// Claims a new name in the folder for `fileName` (name and extension): the
// first of "name.ext", "name-2.ext", "name-3.ext", ... that does not exist
// is created empty and exclusively, so two programs never get the same one.
FileStatus NewWorkingCopy(const std::string& fileName, std::string& path);

}  // namespace kelvora::report
