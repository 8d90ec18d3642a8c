#pragma once
// Shared pieces of the kelvora-cli subcommands.

#include "kelvora_doc.h"

#include <string>
#include <vector>

namespace kelvora::cli {

using Args = std::vector<std::string>;

// Thrown nowhere: every subcommand returns its exit code and prints its own
// one-line error through Fail().
int Fail(const std::string& message);

// Opens FILE the way the document's open does; prints warnings to stderr.
// Returns false (after printing the error) when it cannot be read.
bool LoadDocument(const std::string& path, CKelvoraDoc& doc);

// Parses a whole decimal integer; false on anything else.
bool ParseInt(const std::string& text, int& value);

int RunInfo(const Args& args);
int RunConvert(const Args& args);

}  // namespace kelvora::cli
