#pragma once
// Whole-file reads and atomic writes.

#include "byte_source.h"
#include "file_status.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// Reads a regular file into memory. At most `maxBytes` are read; a longer
// file fails. Nothing is allocated beyond the file's size.
FileStatus ReadWholeFile(const std::string& path, std::vector<char>& out,
                         std::size_t maxBytes = static_cast<std::size_t>(1) << 31);

// Writes `data` to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`. On any failure the old file is untouched
// and the temporary file is removed.
FileStatus WriteFileAtomically(const std::string& path, const char* data, std::size_t size);
// The same, with the contents produced piece by piece into a buffered sink;
// `produce` returns false when a write into the sink failed.
FileStatus WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& produce);

}  // namespace kelvora
