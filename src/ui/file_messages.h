#pragma once
// The cause of a failed open or save in the program's own words, for the
// message boxes (the English reason goes to the details).

#include "file_status.h"

#include <QString>

namespace kelvora::ui {

// One short Chinese sentence naming the cause, without the file name.
QString FileCauseText(const FileStatus& status, bool saving);

}  // namespace kelvora::ui
