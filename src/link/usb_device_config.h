#pragma once
// Which USB device a transfer talks to.
//
// The real instrument through libusb, with the chip's ids or those of the
// settings "link/usbVendorId" and "link/usbProductId" (hex), or of the
// environment variable KELVORA_USB_ID=VVVV:PPPP. For demonstrations and
// tests, KELVORA_USB_SIMULATOR (or the setting "link/usbSimulatorImage")
// names a memory image file that a simulated instrument serves instead;
// KELVORA_USB_SIMULATOR_DELAY_MS slows each block and
// KELVORA_USB_SIMULATOR_FAULT=fail:B|stall:B|unplug:B arms a fault at block B.

#include "ch375_device.h"
#include "file_status.h"

#include <memory>
#include <string>

namespace kelvora::link {

struct UsbDeviceChoice {
    std::unique_ptr<Ch375Device> device;  // null when the simulator's image cannot be read
    bool simulated = false;
    std::string description;  // for the status area: the image or the ids
    FileStatus status;
};

UsbDeviceChoice MakeConfiguredUsbDevice();

}  // namespace kelvora::link
