// Writes what the instrument would send for a member: its USB memory image
// (for the simulated instrument: kelvora-cli transfer --usb-image, or the
// desktop program with KELVORA_USB_SIMULATOR) and its serial push stream.
//
//   make_instrument_image IN.XSY|IN.DEX USB.IMG [SERIAL.BIN]

#include "file_io.h"
#include "instrument_image.h"
#include "kelvora_doc.h"

#include <cstdio>

using namespace kelvora;

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_instrument_image IN.XSY|IN.DEX USB.IMG [SERIAL.BIN]\n");
        return 2;
    }
    CKelvoraDoc doc;
    const FileStatus st = doc.Open(argv[1]);
    if (!st.ok) {
        std::fprintf(stderr, "make_instrument_image: %s\n", st.reason.c_str());
        return 1;
    }
    const std::vector<char> image = link::EncodeUsbImage(doc.Areas());
    FileStatus w = WriteFileAtomically(argv[2], image.data(), image.size());
    if (w.ok && argc == 4) {
        const std::vector<char> serial = link::EncodeSerialStream(doc.Areas());
        if (serial.size() > 65535)
            std::fprintf(stderr, "make_instrument_image: warning: the serial stream is longer than its length field\n");
        w = WriteFileAtomically(argv[3], serial.data(), serial.size());
    }
    if (!w.ok) {
        std::fprintf(stderr, "make_instrument_image: %s\n", w.reason.c_str());
        return 1;
    }
    return 0;
}
