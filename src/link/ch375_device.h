#pragma once
// The instrument's USB interface: a bulk pipe on endpoint 2 of its USB chip.
//
// The operations below are the whole of what the link uses. A device index
// 0..5 picks the n-th attached instrument. Opening the device makes its name
// known; the link then opens that name twice, once for the block requests it
// writes and once for the blocks it reads. A block request is two bytes (the
// block number, high byte first); a read returns up to 64 bytes of the
// instrument's memory; three zero bytes end the transfer.
//
// Two implementations: Ch375Usb talks to the chip through libusb-1.0, and
// SimulatedInstrument (simulated_instrument.h) serves a memory image.
// Every call may be made from the link's worker thread; the aborts and the
// close may come from the interface thread while the worker waits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvora::link {

using UsbHandle = intptr_t;
inline constexpr UsbHandle kInvalidUsbHandle = -1;  // all bits set

// The chip's default ids; the setting "link/usbVendorId" and
// "link/usbProductId" (or KELVORA_USB_ID=VVVV:PPPP) overrides them.
inline constexpr uint16_t kDefaultUsbVendorId = 0x4348;
inline constexpr uint16_t kDefaultUsbProductId = 0x5537;
inline constexpr unsigned char kBulkEndpointOut = 0x02;  // endpoint 2, host to device
inline constexpr unsigned char kBulkEndpointIn = 0x82;  // endpoint 2, device to host
inline constexpr unsigned kUsbRequestTimeoutMs = 2000;
inline constexpr unsigned kUsbReadTimeoutMs = 2000;
inline constexpr std::size_t kUsbBlockSize = 64;
inline constexpr int kUsbDeviceCount = 6;  // "USB1" .. "USB6"

class Ch375Device {
public:
    virtual ~Ch375Device() = default;

    // kInvalidUsbHandle when no device is there at that index.
    virtual UsbHandle CH375OpenDevice(int index) = 0;
    // The name of an opened device, up to 128 bytes; empty when not open.
    virtual std::string CH375GetDeviceName(int index) = 0;
    // Opens a device name for reading and writing, shared; invalid on failure.
    virtual UsbHandle OpenDeviceName(const std::string& name) = 0;
    virtual void CloseDeviceName(UsbHandle handle) = 0;
    // `length` holds the bytes to send / the room in `buffer`, and is set to
    // the bytes sent / read. False on failure (also a time-out or a stall).
    virtual bool CH375WriteData(UsbHandle handle, const void* buffer, std::size_t& length) = 0;
    virtual bool CH375ReadData(UsbHandle handle, void* buffer, std::size_t& length) = 0;
    // End a pending transfer early.
    virtual void CH375AbortWrite(int index) = 0;
    virtual void CH375AbortRead(int index) = 0;
    virtual void CH375CloseDevice(int index) = 0;
};

struct UsbIds {
    uint16_t vendor = kDefaultUsbVendorId;
    uint16_t product = kDefaultUsbProductId;
};
// "VVVV:PPPP" in hex; false (ids unchanged) on anything else.
bool ParseUsbIds(const std::string& text, UsbIds& ids);

// The real device through libusb-1.0.
std::unique_ptr<Ch375Device> MakeCh375Usb(const UsbIds& ids = UsbIds());

}  // namespace kelvora::link
