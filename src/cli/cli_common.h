#pragma once
// Shared pieces of the kelvora-cli subcommands.

#include "kelvora_doc.h"

#include <string>
#include <utility>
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
int RunContour(const Args& args);
int RunRender(const Args& args);

// --- the options of the map subcommands (contour, render) ---
inline constexpr int kMaxViewSize = 10000;  // pixels per side of --size
struct ViewOptions {
    std::string file;
    int area = 0;
    int width = 800;
    int height = 600;
};
// "WxH" with both sides 1..kMaxViewSize.
bool ParseSize(const std::string& text, int& width, int& height);
// FILE, --area N, --size WxH, --json (when `json` is given) and the named
// extra options that take a value; prints the error and returns false on
// anything else.
bool ParseViewOptions(const Args& args, const char* usage, ViewOptions& options,
                      const std::vector<std::pair<std::string, std::string*>>& extra, bool* json);
// Opens FILE into `doc` and returns its area of that index, or null after
// printing the error.
const CTestArea* LoadArea(const std::string& file, int index, CKelvoraDoc& doc);

}  // namespace kelvora::cli
