#pragma once
// The instrument's side of a transfer: test areas laid out as the instrument
// holds them in its memory (USB) or pushes them (serial), for the simulated
// instrument and the demonstrations. The inverse of the decoders as far as
// the streams can carry a record: positions in whole cm, readings of
// -32767..32767 (USB: 0..5000 or negative), four-character area numbers.

#include "records.h"

#include <string>
#include <vector>

namespace kelvora::link {

// The memory image: the header area from block 0, the point data from
// block 252 (byte 16128).
std::vector<char> EncodeUsbImage(const std::vector<CTestArea>& areas);
// The stream the link collects from that memory.
std::vector<char> EncodeUsbStream(const std::vector<CTestArea>& areas);
// The serial push stream with its identification bytes.
std::vector<char> EncodeSerialStream(const std::vector<CTestArea>& areas, const std::string& ident = "VR372A");

}  // namespace kelvora::link
