#pragma once
// The USB link: a worker thread reads the instrument's memory block by block
// until the stream is complete.
//
// The worker requests block 0, learns from it the size H of the header area
// (16 bytes plus 16 per test area), reads the rest of the header area, then
// jumps to block 252 where the point data begins, and appends what it reads
// until the buffer holds the whole stream, 16 (N + 1) + L bytes. Then the
// completed buffer is handed to the listener (the decoding runs on the
// interface thread, never on the worker), and the worker sends the end of
// transfer and closes the device.
//
// The running flag is the one piece of state the worker shares; it is read
// and written under the link's lock. Stop() clears it, cancels a pending
// transfer and waits for the worker, so the device is closed before a
// dialog goes away or a transfer starts again.

#include "ch375_device.h"

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace kelvora::link {

// Texts of the USB link (UTF-8).
inline constexpr const char* kUsbErrorCaption = "VIRAD372";
inline constexpr const char* kUsbOpenFailedText = "打开设备失败！";
inline constexpr const char* kUsbNameOpenFailedText = "无法打开设备！";
inline constexpr const char* kUsbThreadFailedText = "端点2线程启动失败";
inline constexpr const char* kUsbRequestFailedText = "端点2下传失败！如果设备断开过那么请先关闭本程序";
inline constexpr const char* kUsbReadFailedText =
    "端点2读取失败，传输中断，没有写入数据。请检查仪器的连接，然后重新开始传输。";

// The block where the instrument's point data begins.
inline constexpr int kUsbPointDataBlock = 252;

class CUsbLink {
public:
    enum class End { Completed, ReadFailed, RequestFailed, Stopped };

    struct Progress {
        int blocksRead = 0;
        std::size_t bytes = 0;  // bytes appended
        std::size_t expected = 0;  // 16 (N + 1) + L once known, else 0
    };

    // Called on the worker thread, except OnUsbMessage, which comes on the
    // thread that calls StartUsbLink for the start's own failures.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnUsbMessage(const std::string& caption, const std::string& text) = 0;
        virtual void OnUsbProgress(const Progress& progress) = 0;
        // The whole stream, handed over once; decode it on the interface thread.
        virtual void OnUsbCompleted(QByteArray stream) = 0;
        // The worker has closed the device and is about to end.
        virtual void OnUsbEnded(End end) = 0;
    };

    CUsbLink(Ch375Device& device, Listener& listener);
    ~CUsbLink();  // stops a running worker
    CUsbLink(const CUsbLink&) = delete;
    CUsbLink& operator=(const CUsbLink&) = delete;

    // The dialog's reset before a start: flags cleared, handles invalid,
    // the buffer emptied, the device index chosen (0 for "USB1").
    void Reset(int deviceIndex);
    // Opens the device and its two handles and starts the worker. A failure
    // is told through OnUsbMessage and leaves the device closed.
    bool StartUsbLink();
    // Ends a running transfer: running := 0, the pending transfer is
    // cancelled, and the worker is waited for (it closes the device).
    void Stop();
    // Waits for the worker to end by itself.
    void Wait();

    bool IsRunning() const;
    bool WorkerRunning() const { return workerRunning_; }

    // Worker steps, public for the tests of the block protocol.
    void AppendUsbBlock(const char* bytes, std::size_t length);
    void CloseUsbLink();

private:
    void UsbWorker();
    void SetRunning(bool running);

    Ch375Device& device_;
    Listener& listener_;
    mutable std::mutex lock_;
    bool running_ = false;  // guarded by lock_
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> stopRequested_{false};
    int deviceIndex_ = 0;
    UsbHandle requestHandle_ = kInvalidUsbHandle;
    UsbHandle dataHandle_ = kInvalidUsbHandle;
    QByteArray buffer_;  // the worker's own until it is handed over
    int blocksRead_ = 0;
    std::thread worker_;
};

}  // namespace kelvora::link
