#pragma once
// A simulated instrument behind the USB operations, for tests and
// demonstrations: it serves a memory image as numbered 64-byte blocks.
//
// Block b is bytes 64 b .. 64 b + 63 of the image; a block that starts
// inside the image yields the bytes that remain there; a block that starts
// at or past its end is a read failure. The instrument sits at device index
// 0 only. A fault can be armed at a block number: its read fails, its read
// stalls (and ends as a failure after the read time-out, or at an abort),
// or the instrument is unplugged when that block is requested.

#include "ch375_device.h"
#include "file_status.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kelvora::link {

class SimulatedInstrument final : public Ch375Device {
public:
    enum class Fault { None, FailRead, StallRead, Unplug };

    explicit SimulatedInstrument(std::vector<char> memory);
    // The image file as the instrument's memory.
    static FileStatus Load(const std::string& path, std::unique_ptr<SimulatedInstrument>& out);

    void ArmFault(Fault fault, int block);
    void SetPresent(bool present);
    // How long a stalled read waits before it fails (the read time-out).
    void SetStallTimeoutMs(unsigned ms);
    // A pause before each block is served, as a slow link shows it.
    void SetBlockDelayMs(unsigned ms);

    // --- what the link did ---
    std::vector<int> Requests() const;  // block numbers in the order requested
    std::vector<int> BlocksServed() const;  // blocks read successfully
    bool EndReceived() const;  // the three zero bytes arrived
    bool IsOpen() const;  // device opened and not closed
    int OpenHandles() const;  // names opened and not closed

    UsbHandle CH375OpenDevice(int index) override;
    std::string CH375GetDeviceName(int index) override;
    UsbHandle OpenDeviceName(const std::string& name) override;
    void CloseDeviceName(UsbHandle handle) override;
    bool CH375WriteData(UsbHandle handle, const void* buffer, std::size_t& length) override;
    bool CH375ReadData(UsbHandle handle, void* buffer, std::size_t& length) override;
    void CH375AbortWrite(int index) override;
    void CH375AbortRead(int index) override;
    void CH375CloseDevice(int index) override;

private:
    bool HandleValid(UsbHandle handle) const;

    const std::vector<char> memory_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Fault fault_ = Fault::None;
    int faultBlock_ = -1;
    bool present_ = true;
    bool unplugged_ = false;
    bool open_ = false;
    bool abortRead_ = false;
    unsigned stallTimeoutMs_ = kUsbReadTimeoutMs;
    unsigned blockDelayMs_ = 0;
    int pendingBlock_ = -1;
    std::vector<UsbHandle> handles_;
    UsbHandle nextHandle_ = 1;
    std::vector<int> requests_;
    std::vector<int> served_;
    bool endReceived_ = false;
};

}  // namespace kelvora::link
