// decode and transfer: the instrument link without a window.

#include "cli_common.h"

#include "file_io.h"
#include "serial_link.h"
#include "simulated_instrument.h"
#include "transfer_decode.h"
#include "usb_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace kelvora::cli {
namespace {

constexpr const char* kDecodeUsage = "usage: kelvora-cli decode --usb|--serial STREAM OUT.XSY";
constexpr const char* kTransferUsage =
    "usage: kelvora-cli transfer --usb-image IMAGE OUT.XSY | --serial PORT OUT.XSY [--timeout S]";
constexpr int kDefaultSerialTimeoutS = 60;

// Prints what the decoder said; 0 when a result file was written.
int Report(const link::DecodeOutcome& outcome)
{
    for (const std::string& w : outcome.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    switch (outcome.result) {
    case link::DecodeOutcome::Result::Written:
        std::fprintf(stderr, "%s (%d 个测区)\n", outcome.message.c_str(), outcome.areaCount);
        return 0;
    case link::DecodeOutcome::Result::NoTestData:
        return Fail(outcome.message);
    case link::DecodeOutcome::Result::WriteFailed:
        return Fail(outcome.message + ": " + outcome.reason);
    }
    return 1;
}

// Collects what the USB worker says, for the thread that waits on it.
class CliUsbListener : public link::CUsbLink::Listener {
public:
    void OnUsbMessage(const std::string& caption, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(caption + ": " + text);
    }
    void OnUsbProgress(const link::CUsbLink::Progress& p) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = p;
    }
    void OnUsbCompleted(QByteArray stream) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_ = std::move(stream);
        completed_ = true;
    }
    void OnUsbEnded(link::CUsbLink::End end) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end_ = end;
    }

    std::mutex mutex_;
    std::vector<std::string> messages_;
    link::CUsbLink::Progress last_;
    QByteArray stream_;
    bool completed_ = false;
    link::CUsbLink::End end_ = link::CUsbLink::End::Stopped;
};

int TransferUsbImage(const std::string& image, const std::string& out)
{
    std::unique_ptr<link::SimulatedInstrument> instrument;
    const FileStatus st = link::SimulatedInstrument::Load(image, instrument);
    if (!st.ok)
        return Fail(st.reason);
    CliUsbListener listener;
    {
        link::CUsbLink usb(*instrument, listener);
        usb.Reset(0);
        usb.StartUsbLink();
        usb.Wait();
    }
    for (const std::string& m : listener.messages_)
        std::fprintf(stderr, "kelvora-cli: %s\n", m.c_str());
    std::fprintf(stderr, "%d blocks, %zu of %zu bytes\n", listener.last_.blocksRead, listener.last_.bytes,
                 listener.last_.expected);
    if (!listener.completed_) {
        if (listener.end_ == link::CUsbLink::End::ReadFailed)
            return Fail(std::string(link::kUsbReadFailedText));
        return Fail("the transfer did not complete");
    }
    CKelvoraDoc doc;
    doc.TransferBuffer() = listener.stream_;
    return Report(link::DecodeUsbStream(doc, out));
}

int TransferSerial(const std::string& port, const std::string& out, int timeoutS)
{
    int argc = 1;
    char name[] = "kelvora-cli";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    CKelvoraDoc doc;
    link::CSerialLink serial(doc);
    QString error;
    if (!serial.Start(QString::fromStdString(port), &error))
        return Fail(std::string(link::kSerialOpenFailedText) + " " + port + ": " + error.toStdString());
    std::fprintf(stderr, "listening on %s at %d baud\n", port.c_str(), link::kSerialBaudRate);

    QEventLoop loop;
    bool completed = false;
    QObject::connect(&serial, &link::CSerialLink::completed, &loop, [&] {
        completed = true;
        loop.quit();
    });
    QObject::connect(&serial, &link::CSerialLink::progress, &loop, [](qint64 received, qint64 expected) {
        if (expected > 0)
            std::fprintf(stderr, "received %lld of %lld bytes\n", static_cast<long long>(received),
                         static_cast<long long>(expected));
        else
            std::fprintf(stderr, "received %lld bytes\n", static_cast<long long>(received));
    });
    QTimer watchdog;
    watchdog.setInterval(100);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (serial.MillisecondsSinceLastByte() >= qint64(timeoutS) * 1000)
            loop.quit();
    });
    watchdog.start();
    loop.exec();
    serial.Stop();
    if (!completed)
        return Fail("no byte for " + std::to_string(timeoutS) + " s on " + port + " (" +
                    std::to_string(doc.TransferBuffer().size()) + " bytes received); nothing written");
    return Report(link::DecodeSerialStream(doc, out));
}

}  // namespace

int RunDecode(const Args& args)
{
    if (args.size() != 3 || (args[0] != "--usb" && args[0] != "--serial"))
        return Fail(kDecodeUsage);
    std::vector<char> stream;
    const FileStatus st = ReadWholeFile(args[1], stream, std::size_t(64) << 20);
    if (!st.ok)
        return Fail(st.reason);
    CKelvoraDoc doc;
    doc.TransferBuffer() = QByteArray(stream.data(), static_cast<qsizetype>(stream.size()));
    return Report(args[0] == "--usb" ? link::DecodeUsbStream(doc, args[2]) : link::DecodeSerialStream(doc, args[2]));
}

int RunTransfer(const Args& args)
{
    if (args.size() == 3 && args[0] == "--usb-image")
        return TransferUsbImage(args[1], args[2]);
    if ((args.size() == 3 || args.size() == 5) && args[0] == "--serial") {
        int timeoutS = kDefaultSerialTimeoutS;
        if (args.size() == 5 && (args[3] != "--timeout" || !ParseInt(args[4], timeoutS) || timeoutS < 1))
            return Fail(kTransferUsage);
        return TransferSerial(args[1], args[2], timeoutS);
    }
    return Fail(kTransferUsage);
}

}  // namespace kelvora::cli
