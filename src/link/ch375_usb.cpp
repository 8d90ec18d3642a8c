// The instrument's USB chip through libusb-1.0: bulk transfers on endpoint 2,
// submitted asynchronously so that an abort can cancel a pending one.

#include "ch375_device.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvora::link {

// Parses the device ids and runs the USB link over libusb, with blocking reads and writes built on
// asynchronous transfers. CH375OpenDevice claims a device into a slot, OpenDeviceName turns the
// slot's name into a numbered handle, and reads and writes find the slot again through that
// handle. Transfer records its pending transfer in the slot, where Cancel, called from another
// thread, can reach it. mutex_ guards slots and handles but is not held while waiting, or an abort
// could not get in.
bool ParseUsbIds(const std::string& text, UsbIds& ids)
{
    unsigned vendor = 0, product = 0;
    char tail = 0;
    // Exactly two conversions are wanted: "4348:5537" gives 2, "4348" gives 1, and "4348:5537x"
    // gives 3 because %c picks up the tail. The ids are written only after this test.
    if (std::sscanf(text.c_str(), "%4x:%4x%c", &vendor, &product, &tail) != 2)
        return false;
    ids.vendor = static_cast<uint16_t>(vendor);
    ids.product = static_cast<uint16_t>(product);
    return true;
}

namespace {

class Ch375Usb final : public Ch375Device {
public:
    explicit Ch375Usb(const UsbIds& ids) : ids_(ids)
    {
        // A failed start leaves the context null; CH375OpenDevice then refuses each index, so no
        // handle comes into being.
        if (libusb_init(&context_) != 0)
            context_ = nullptr;
    }
    ~Ch375Usb() override
    {
        // Devices must be closed before libusb_exit ends their context.
        for (int i = 0; i < kUsbDeviceCount; ++i)
            CH375CloseDevice(i);
        if (context_)
            libusb_exit(context_);
    }

    UsbHandle CH375OpenDevice(int index) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!context_ || index < 0 || index >= kUsbDeviceCount)
            return kInvalidUsbHandle;
        Slot& slot = slots_[std::size_t(index)];
        // Opening an index that is already open succeeds without touching the device.
        if (slot.handle)
            return index;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        // The instruments in the order of their bus and address, so that
        // USB1 .. USB6 name the same devices however the system lists them.
        std::vector<libusb_device*> instruments;
        // A negative count, libusb's error result, skips the loop and leaves no instruments.
        for (ssize_t k = 0; k < count; ++k) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[k], &d) == 0 && d.idVendor == ids_.vendor &&
                d.idProduct == ids_.product)
                instruments.push_back(list[k]);
        }
        std::sort(instruments.begin(), instruments.end(), [](libusb_device* a, libusb_device* b) {
            return std::make_pair(libusb_get_bus_number(a), libusb_get_device_address(a)) <
                   std::make_pair(libusb_get_bus_number(b), libusb_get_device_address(b));
        });
        // The index counts matching devices only: with two attached, 0 and 1 find one and 2 gives
        // null.
        libusb_device* found = std::size_t(index) < instruments.size() ? instruments[std::size_t(index)] : nullptr;
        if (found && libusb_open(found, &slot.handle) == 0) {
            // Has to precede the claim: libusb then detaches a kernel driver from interface 0 and
            // reattaches it on release.
            libusb_set_auto_detach_kernel_driver(slot.handle, 1);
            // A device that opens but cannot be claimed counts as not opened, so the slot goes
            // back to empty.
            if (libusb_claim_interface(slot.handle, 0) != 0) {
                libusb_close(slot.handle);
                slot.handle = nullptr;
            } else {
                char name[32];
                // Bus 1, address 7 gives "usb:001:007"; OpenDeviceName compares this text.
                std::snprintf(name, sizeof name, "usb:%03u:%03u", unsigned(libusb_get_bus_number(found)),
                              unsigned(libusb_get_device_address(found)));
                slot.name = name;
            }
        } else {
            slot.handle = nullptr;
        }
        // Drops the list's references as well; an opened handle keeps its own reference to its
        // device.
        if (list)
            libusb_free_device_list(list, 1);
        return slot.handle ? index : kInvalidUsbHandle;
    }

    std::string CH375GetDeviceName(int index) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= kUsbDeviceCount || !slots_[std::size_t(index)].handle)
            return std::string();
        return slots_[std::size_t(index)].name;
    }

    UsbHandle OpenDeviceName(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < kUsbDeviceCount; ++i) {
            if (slots_[std::size_t(i)].handle && !name.empty() && slots_[std::size_t(i)].name == name) {
                // Each call gives a new number, from 1000 up and so apart from the indices 0..5,
                // though all handles of a name share one claimed device.
                const UsbHandle h = nextHandle_++;
                handles_[h] = i;
                return h;
            }
        }
        return kInvalidUsbHandle;
    }

    void CloseDeviceName(UsbHandle handle) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Forgets the number only; the device stays claimed until CH375CloseDevice.
        handles_.erase(handle);
    }

    bool CH375WriteData(UsbHandle handle, const void* buffer, std::size_t& length) override
    {
        return Transfer(handle, kBulkEndpointOut, const_cast<void*>(buffer), length, kUsbRequestTimeoutMs);
    }
    bool CH375ReadData(UsbHandle handle, void* buffer, std::size_t& length) override
    {
        return Transfer(handle, kBulkEndpointIn, buffer, length, kUsbReadTimeoutMs);
    }
    void CH375AbortWrite(int index) override { Cancel(index, kBulkEndpointOut); }
    void CH375AbortRead(int index) override { Cancel(index, kBulkEndpointIn); }

    void CH375CloseDevice(int index) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= kUsbDeviceCount)
            return;
        Slot& slot = slots_[std::size_t(index)];
        if (!slot.handle)
            return;
        // Handles opened by name die with the device, so a later transfer through them fails at
        // the lookup. erase() returns the next entry, which keeps the loop valid.
        for (auto it = handles_.begin(); it != handles_.end();)
            it = it->second == index ? handles_.erase(it) : std::next(it);
        libusb_release_interface(slot.handle, 0);
        libusb_close(slot.handle);
        slot = Slot();
    }

private:
    struct Slot {
        libusb_device_handle* handle = nullptr;
        std::string name;
        libusb_transfer* pendingOut = nullptr;
        libusb_transfer* pendingIn = nullptr;
    };

    // libusb calls this once the transfer has ended in whatever way, also by cancel or time-out;
    // Transfer reads the status afterwards.
    static void LIBUSB_CALL Done(libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }

    // Blocks the caller until the transfer has ended. Both `buffer` and the local `completed` are
    // used by libusb until then, so there is no return between a successful submit and the
    // callback.
    bool Transfer(UsbHandle handle, unsigned char endpoint, void* buffer, std::size_t& length, unsigned timeoutMs)
    {
        libusb_transfer* t = libusb_alloc_transfer(0);
        if (!t)
            return false;
        int completed = 0;
        int index = -1;
        {
            // Lookup, submit and recording happen under one lock, so no close or abort comes
            // between them.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = handles_.find(handle);
            if (it == handles_.end() || !slots_[std::size_t(it->second)].handle) {
                libusb_free_transfer(t);
                return false;
            }
            index = it->second;
            Slot& slot = slots_[std::size_t(index)];
            libusb_fill_bulk_transfer(t, slot.handle, endpoint, static_cast<unsigned char*>(buffer), int(length), Done,
                                      &completed, timeoutMs);
            if (libusb_submit_transfer(t) != 0) {
                libusb_free_transfer(t);
                return false;
            }
            (endpoint & 0x80 ? slot.pendingIn : slot.pendingOut) = t;
        }
        // The transfer's own time-out ends it; an event error cancels it,
        // and the callback still runs before the loop ends.
        while (!completed) {
            // Waits at most 0.1 s per round, then tests `completed` again; passing the flag to
            // libusb also covers a callback run by another thread handling events.
            timeval tv{0, 100000};
            if (libusb_handle_events_timeout_completed(context_, &tv, &completed) != 0)
                libusb_cancel_transfer(t);
        }
        const bool ok = completed && t->status == LIBUSB_TRANSFER_COMPLETED;
        const bool stalled = completed && t->status == LIBUSB_TRANSFER_STALL;
        // Partial data of a failed or timed-out transfer is not reported: the length becomes 0. A
        // short but completed read gives its actual count.
        length = ok ? std::size_t(t->actual_length) : 0;
        {
            // The pending pointer is cleared under the lock before the transfer is freed, so
            // Cancel cannot find a freed one.
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = slots_[std::size_t(index)];
            (endpoint & 0x80 ? slot.pendingIn : slot.pendingOut) = nullptr;
            if (stalled && slot.handle)
                libusb_clear_halt(slot.handle, endpoint);  // a stalled read is a failed read
        }
        libusb_free_transfer(t);
        return ok;
    }

    void Cancel(int index, unsigned char endpoint)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= kUsbDeviceCount)
            return;
        Slot& slot = slots_[std::size_t(index)];
        // Only asks for the cancel; the waiting Transfer sees the end through its callback,
        // returns false and frees the transfer. With nothing pending, nothing happens.
        if (libusb_transfer* t = endpoint & 0x80 ? slot.pendingIn : slot.pendingOut)
            libusb_cancel_transfer(t);
    }

    UsbIds ids_;
    libusb_context* context_ = nullptr;
    std::mutex mutex_;
    std::array<Slot, kUsbDeviceCount> slots_{};
    std::map<UsbHandle, int> handles_;
    UsbHandle nextHandle_ = 1000;
};

}  // namespace

std::unique_ptr<Ch375Device> MakeCh375Usb(const UsbIds& ids) { return std::make_unique<Ch375Usb>(ids); }

}  // namespace kelvora::link
