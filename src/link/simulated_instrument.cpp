/*
 * Plays the instrument's end of the USB exchange from a memory image. A caller opens device 0,
 * gets its name, opens a handle by that name, then alternates a two-byte block request with a read
 * of that block, and finishes with three zero bytes. The request is kept in one pending slot
 * shared by the open handles, and the read consumes it. One mutex guards the changing state; a
 * read that waits releases it, so an abort or a close from another thread can get in and wake it.
 */
#include "simulated_instrument.h"

#include "file_io.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kelvora::link {
namespace {
constexpr const char* kSimulatedName = "simulated:USB1";
constexpr std::size_t kMaxImageSize = std::size_t(64) << 20;
}  // namespace

SimulatedInstrument::SimulatedInstrument(std::vector<char> memory) : memory_(std::move(memory)) {}

FileStatus SimulatedInstrument::Load(const std::string& path, std::unique_ptr<SimulatedInstrument>& out)
{
    std::vector<char> image;
    FileStatus st = ReadWholeFile(path, image, kMaxImageSize);
    if (!st.ok)
        return st;
    // Reached only after a good read; on failure the caller's pointer keeps what it held.
    out = std::make_unique<SimulatedInstrument>(std::move(image));
    return st;
}

void SimulatedInstrument::ArmFault(Fault fault, int block)
{
    // One fault is armed at a time and stays armed after it strikes. Arming None does not plug an
    // unplugged instrument back in.
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    faultBlock_ = block;
}

void SimulatedInstrument::SetPresent(bool present)
{
    // Looked at only when the device is opened; a device already open goes on working.
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

void SimulatedInstrument::SetStallTimeoutMs(unsigned ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stallTimeoutMs_ = ms;
}

void SimulatedInstrument::SetBlockDelayMs(unsigned ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blockDelayMs_ = ms;
}

std::vector<int> SimulatedInstrument::Requests() const
{
    // Returns a copy made under the lock, so it can be read while a transfer goes on in another
    // thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}
std::vector<int> SimulatedInstrument::BlocksServed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return served_;
}
bool SimulatedInstrument::EndReceived() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endReceived_;
}
bool SimulatedInstrument::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}
int SimulatedInstrument::OpenHandles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
}

UsbHandle SimulatedInstrument::CH375OpenDevice(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index != 0 || !present_ || unplugged_)
        return kInvalidUsbHandle;
    open_ = true;
    return 0;
}

std::string SimulatedInstrument::CH375GetDeviceName(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index == 0 && open_ ? kSimulatedName : std::string();
}

UsbHandle SimulatedInstrument::OpenDeviceName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || unplugged_ || name != kSimulatedName)
        return kInvalidUsbHandle;
    // Handles count up from 1 and are not reused, so a closed one stays invalid.
    handles_.push_back(nextHandle_);
    return nextHandle_++;
}

void SimulatedInstrument::CloseDeviceName(UsbHandle handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
}

bool SimulatedInstrument::HandleValid(UsbHandle handle) const
{
    // The caller must hold the mutex: it is not recursive, and locking it again here would
    // deadlock.
    return open_ && std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

bool SimulatedInstrument::CH375WriteData(UsbHandle handle, const void* buffer, std::size_t& length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* b = static_cast<const unsigned char*>(buffer);
    if (!HandleValid(handle) || unplugged_) {
        length = 0;
        return false;
    }
    if (length == 3 && b[0] == 0 && b[1] == 0 && b[2] == 0) {
        endReceived_ = true;
        return true;
    }
    if (length != 2) {
        length = 0;
        return false;
    }
    // High byte first: 0x01 0x02 asks for block 258.
    const int block = b[0] << 8 | b[1];
    // Tested before the request is recorded, so the block that unplugs the instrument does not
    // appear in Requests.
    if (fault_ == Fault::Unplug && block == faultBlock_) {
        unplugged_ = true;
        length = 0;
        return false;
    }
    requests_.push_back(block);
    pendingBlock_ = block;
    abortRead_ = false;  // an abort ends the read of this request
    return true;
}

bool SimulatedInstrument::CH375ReadData(UsbHandle handle, void* buffer, std::size_t& length)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t room = length;
    length = 0;
    if (!HandleValid(handle) || unplugged_ || pendingBlock_ < 0)
        return false;
    const int block = pendingBlock_;
    // Consumed before anything can fail, so each read, even one that fails, needs a new request.
    pendingBlock_ = -1;
    if (fault_ == Fault::StallRead && block == faultBlock_) {
        wake_.wait_for(lock, std::chrono::milliseconds(stallTimeoutMs_), [this] { return abortRead_ || !open_; });
        return false;
    }
    // The wait returns true when an abort or a close ended it, and false when the whole delay
    // passed and the block may be served.
    if (blockDelayMs_ > 0 &&
        wake_.wait_for(lock, std::chrono::milliseconds(blockDelayMs_), [this] { return abortRead_ || !open_; }))
        return false;
    if (fault_ == Fault::FailRead && block == faultBlock_)
        return false;
    const std::size_t start = std::size_t(block) * kUsbBlockSize;
    if (start >= memory_.size())
        return false;
    // With an image of 16200 bytes, block 253 starts at 16192 and yields the last 8 bytes; a
    // smaller caller's buffer shortens it further.
    const std::size_t n = std::min({kUsbBlockSize, room, memory_.size() - start});
    std::memcpy(buffer, memory_.data() + start, n);
    length = n;
    served_.push_back(block);
    return true;
}

void SimulatedInstrument::CH375AbortWrite(int) {}

void SimulatedInstrument::CH375AbortRead(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == 0) {
        // Set under the lock, so a read about to wait cannot miss it.
        abortRead_ = true;
        wake_.notify_all();
    }
}

void SimulatedInstrument::CH375CloseDevice(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index != 0)
        return;
    open_ = false;
    // Names must be opened again after the device is reopened.
    handles_.clear();
    wake_.notify_all();
}

}  // namespace kelvora::link
