#pragma once
// The engine keeps its text as UTF-8 (std::string, string literals); Qt's
// widgets, painters and files take QString. U() is the one conversion,
// kept short so that texts built from several pieces still read as text.

#include <QString>

#include <string>

namespace kelvora {

// UTF-8 to QString.
inline QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace kelvora
