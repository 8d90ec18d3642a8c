/*
 * Reads one stream from the device in numbered blocks on a worker thread, first the header, then
 * the point data. StartUsbLink opens the device and two handles and launches UsbWorker, which
 * requests blocks until AppendUsbBlock finds the stream complete, a call fails or Stop ends it.
 * running_, guarded by lock_, keeps that loop going and also tells CloseUsbLink that there is
 * something to close. Failures to start reach the listener on the caller's thread, the other
 * events on the worker.
 */
#include "usb_link.h"

#include "transfer_decode.h"

#include <chrono>
#include <system_error>

namespace kelvora::link {
namespace {
constexpr int kLastBlock = 0xFFFF;  // a block number is two bytes
}

CUsbLink::CUsbLink(Ch375Device& device, Listener& listener) : device_(device), listener_(listener) {}

// Destroying a std::thread that is still joinable would terminate the program.
CUsbLink::~CUsbLink() { Stop(); }

bool CUsbLink::IsRunning() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return running_;
}

void CUsbLink::SetRunning(bool running)
{
    std::lock_guard<std::mutex> lock(lock_);
    running_ = running;
}

void CUsbLink::Reset(int deviceIndex)
{
    // Comes first because the worker changes the fields below without taking the lock.
    Stop();
    SetRunning(false);
    workerRunning_ = false;
    stopRequested_ = false;
    requestHandle_ = kInvalidUsbHandle;
    dataHandle_ = kInvalidUsbHandle;
    deviceIndex_ = deviceIndex;
    buffer_.clear();
    blocksRead_ = 0;
}

bool CUsbLink::StartUsbLink()
{
    // A finished worker stays joinable until it is joined, so Reset, Stop or Wait has to come
    // before another start.
    if (IsRunning() || worker_.joinable())
        return false;
    if (device_.CH375OpenDevice(deviceIndex_) == kInvalidUsbHandle) {
        listener_.OnUsbMessage(kUsbErrorCaption, kUsbOpenFailedText);
        return false;
    }
    // Set before the handles are opened, because CloseUsbLink does nothing while the flag is
    // clear.
    SetRunning(true);
    if (dataHandle_ == kInvalidUsbHandle)
        dataHandle_ = device_.OpenDeviceName(device_.CH375GetDeviceName(deviceIndex_));
    if (dataHandle_ != kInvalidUsbHandle && requestHandle_ == kInvalidUsbHandle)
        requestHandle_ = device_.OpenDeviceName(device_.CH375GetDeviceName(deviceIndex_));
    if (dataHandle_ == kInvalidUsbHandle || requestHandle_ == kInvalidUsbHandle) {
        CloseUsbLink();  // the device was opened: release it again
        listener_.OnUsbMessage(kUsbErrorCaption, kUsbNameOpenFailedText);
        return false;
    }
    // Set before the thread exists; set afterwards, it could overwrite the false a quick worker
    // leaves at its end.
    workerRunning_ = true;
    try {
        worker_ = std::thread(&CUsbLink::UsbWorker, this);
    } catch (const std::system_error&) {
        workerRunning_ = false;
        CloseUsbLink();
        listener_.OnUsbMessage(kUsbErrorCaption, kUsbThreadFailedText);
        return false;
    }
    return true;
}

void CUsbLink::UsbWorker()
{
    if (!IsRunning() || requestHandle_ == kInvalidUsbHandle || dataHandle_ == kInvalidUsbHandle) {
        workerRunning_ = false;
        return;
    }
    End end = End::Stopped;
    int i = 0;
    std::size_t headerLength = 0;
    bool headerDone = false;
    unsigned char block[kUsbBlockSize];
    while (IsRunning()) {
        // The block number goes high byte first: block 300 is sent as 1, 44.
        const unsigned char request[2] = {static_cast<unsigned char>(i / 256), static_cast<unsigned char>(i % 256)};
        std::size_t length = sizeof request;
        if (!device_.CH375WriteData(requestHandle_, request, length)) {
            end = End::RequestFailed;
            listener_.OnUsbMessage(kUsbErrorCaption, kUsbRequestFailedText);
            break;
        }
        length = sizeof block;
        if (!device_.CH375ReadData(dataHandle_, block, length)) {
            end = End::ReadFailed;
            break;
        }
        ++blocksRead_;
        if (i == 0) {
            // The area count is in bytes 4 and 5, high byte first. The header has one 16-byte
            // record more than there are areas, so 5 areas make 96 bytes.
            const unsigned areas = length >= 6 ? unsigned(block[4]) * 256 + block[5] : 0;
            headerLength = 16 * (std::size_t(areas) + 1);
        }
        ++i;
        const char* bytes = reinterpret_cast<const char*>(block);
        // The block in which the header ends is cut at that point, and reading jumps to the point
        // data. If the header fills its blocks exactly, the test first holds one block later,
        // where rest is 0 and nothing is added.
        if (kUsbBlockSize * std::size_t(i) > headerLength && !headerDone) {
            const std::size_t rest = headerLength - kUsbBlockSize * std::size_t(i - 1);
            AppendUsbBlock(bytes, std::min(rest, length));
            headerDone = true;
            i = kUsbPointDataBlock;
        } else {
            AppendUsbBlock(bytes, length);
        }
        if (i > kLastBlock && IsRunning()) {
            end = End::ReadFailed;  // past the last block number without completing
            break;
        }
    }
    // A stop outranks an error found in the loop, since the aborts issued by Stop can themselves
    // make a read or write fail.
    if (stopRequested_)
        end = End::Stopped;
    else if (end == End::Stopped)
        end = End::Completed;  // the completion test cleared the flag
    const unsigned char finish[3] = {0, 0, 0};
    std::size_t length = sizeof finish;
    device_.CH375WriteData(requestHandle_, finish, length);
    // Completion or a stop has cleared the flag, and CloseUsbLink would return without closing
    // anything.
    SetRunning(true);
    CloseUsbLink();
    listener_.OnUsbEnded(end);
    workerRunning_ = false;
}

void CUsbLink::AppendUsbBlock(const char* bytes, std::size_t length)
{
    buffer_.append(bytes, static_cast<qsizetype>(length));
    const std::size_t size = static_cast<std::size_t>(buffer_.size());
    const std::size_t expected = UsbStreamLength(buffer_.constData(), size);
    listener_.OnUsbProgress({blocksRead_, size, expected});
    // 16 bytes or fewer are never taken as a whole stream. The flag is cleared before the
    // handover, so that a Stop from now on does not count as a cancellation.
    if (size > 16 && size >= expected && IsRunning()) {
        SetRunning(false);
        listener_.OnUsbCompleted(std::move(buffer_));
        buffer_ = QByteArray();
    }
}

void CUsbLink::CloseUsbLink()
{
    if (!IsRunning())
        return;
    // After a failed start no worker is transferring, so there is nothing to abort.
    if (workerRunning_) {
        device_.CH375AbortWrite(deviceIndex_);
        device_.CH375AbortRead(deviceIndex_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (requestHandle_ != kInvalidUsbHandle) {
        device_.CloseDeviceName(requestHandle_);
        requestHandle_ = kInvalidUsbHandle;
    }
    if (dataHandle_ != kInvalidUsbHandle) {
        device_.CloseDeviceName(dataHandle_);
        dataHandle_ = kInvalidUsbHandle;
    }
    device_.CH375CloseDevice(deviceIndex_);
    SetRunning(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void CUsbLink::Stop()
{
    if (!worker_.joinable())
        return;
    if (worker_.get_id() == std::this_thread::get_id())
        return;  // a listener called back into the link; the worker ends by itself
    if (workerRunning_) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (running_)
                stopRequested_ = true;  // not when the stream has just completed
            running_ = false;
        }
        device_.CH375AbortWrite(deviceIndex_);
        device_.CH375AbortRead(deviceIndex_);
    }
    // Once joined, the worker sends no more events; StopLinks in the dialog relies on this when it
    // raises its number.
    worker_.join();
}

void CUsbLink::Wait()
{
    // Lets the worker run to its own end, without asking it to stop as Stop does.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

}  // namespace kelvora::link
