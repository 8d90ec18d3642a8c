#pragma once
// A listener of the USB link that keeps everything the link said, for the
// thread that waits on it.

#include "usb_link.h"

#include <QByteArray>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::test {

class RecordingListener : public link::CUsbLink::Listener {
public:
    void OnUsbMessage(const std::string& caption, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(caption + ": " + text);
    }
    void OnUsbProgress(const link::CUsbLink::Progress& p) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        appended.push_back(p.bytes);
        lastProgress = p;
    }
    void OnUsbCompleted(QByteArray s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        completions++;
        stream = std::move(s);
    }
    void OnUsbEnded(link::CUsbLink::End e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        end = e;
    }

    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::size_t> appended;  // buffer size after each append
    link::CUsbLink::Progress lastProgress;
    int completions = 0;
    std::optional<QByteArray> stream;
    std::optional<link::CUsbLink::End> end;
};

}  // namespace kelvora::test
