#pragma once
// Opening files for reading, whole-file reads and atomic writes.
//
// Saving is atomic: the contents go to a new file in the target's folder,
// which is flushed to disk and then takes the target's name, so a failure
// or a crash at any point leaves the old file whole. Where the file system
// allows it the new file has no name until it is complete (O_TMPFILE); it
// gets a hidden name ".kelvora-<pid>-…" only for the moment between its link
// into the folder and the rename (or, on file systems without unnamed
// files, while it is written). What a save killed in that moment leaves is
// removed by the next save of the same user into that folder, once the
// process named is gone.
//
// What a save does with the name it is given:
// - a symbolic link is followed (through any number of links) and its final
//   target is replaced, in the target's folder; the link stays a link. A
//   dangling link creates its target, as writing through it in place would,
//   when the target's folder exists. As the kernel does, a link in a sticky
//   world-writable folder (/tmp) is followed only when it belongs to the
//   user or to the folder's owner: another user's link there is refused.
// - a folder, or a link to one, is refused: a file name is needed.
// - a stream is written in place, as it has no old contents to keep and a
//   rename could not replace it: a pipe, a FIFO, a terminal or another
//   character device, and the names of the process's own descriptors
//   (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), which are written
//   through the descriptor, so `> file` and `>> file` behave as the shell
//   means them. A FIFO no process reads from is refused rather than waited
//   on; other special files (block devices, sockets) are refused and left
//   alone.
// - an existing target the user could not open for writing (mode 0444,
//   another user's file, a read-only mount) is refused with the system's
//   reason, exactly as writing it in place would be, even though the folder
//   would allow replacing it.
// - the new file keeps the old one's permission bits (and its owner and
//   group where the user may keep them); a new file gets 0666 less the
//   process's umask.
// - hard links: the name saved to gets a new file; other names of the old
//   file keep the old contents.

#include "byte_source.h"
#include "file_status.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// Opens `path` for reading without ever blocking (a FIFO would otherwise
// wait for a writer forever) and refuses anything but a regular file.
// Returns the descriptor (close-on-exec, blocking reads) or -1 with `status`
// set; `size` gets the file's size.
int OpenRegularFileForReading(const std::string& path, uint64_t& size, FileStatus& status);

// Reads a regular file into memory. At most `maxBytes` are read; a longer
// file fails. Nothing is allocated beyond the file's size. The names of the
// process's own streams (/dev/stdin, /dev/fd/N, /proc/self/fd/N) are read
// through their descriptor to its end, a pipe or a terminal included.
FileStatus ReadWholeFile(const std::string& path, std::vector<char>& out,
                         std::size_t maxBytes = static_cast<std::size_t>(1) << 31);

// Writes `data` atomically to `path` (see above). On any failure the old
// file is untouched and no temporary file remains.
FileStatus WriteFileAtomically(const std::string& path, const char* data, std::size_t size);
// The same, with the contents produced piece by piece into a buffered sink;
// `produce` returns false when a write into the sink failed.
FileStatus WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& produce);
// The same, for a library that writes a file by its name: `produce` gets a
// name that opens the new file (/proc/self/fd/N of the unnamed file) and
// returns false when it could not write it.
FileStatus WriteFileAtomicallyByName(const std::string& path, const std::function<bool(const std::string&)>& produce);

}  // namespace kelvora
