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
#include <optional>

namespace kelvora::cli {
namespace {

// Counted from the last byte and not from the start, so a long transfer that keeps sending is not
// cut off. It is the default text of --timeout and passes through the same parsing as a given
// value.
constexpr int kDefaultSerialTimeoutS = 60;

// Prints what the decoder said; 0 when a result file was written.
int Report(const link::DecodeOutcome& outcome)
{
    // Warnings are printed for every result, including failures, where they may help to explain
    // the reason.
    for (const std::string& w : outcome.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    switch (outcome.result) {
    case link::DecodeOutcome::Result::Written:
        // The success message goes to stderr as well, which keeps standard output free.
        std::fprintf(stderr, "%s (%d 个测区)\n", outcome.message.c_str(), outcome.areaCount);
        return 0;
    case link::DecodeOutcome::Result::NoTestData: return Fail(outcome.message);
    case link::DecodeOutcome::Result::WriteFailed: return Fail(outcome.message + ": " + outcome.reason);
    }
    // Reached only if the result is none of the three cases above; it then counts as a failure.
    return 1;
}

// Collects what the USB worker says, for the thread that waits on it.
class CliUsbListener : public link::CUsbLink::Listener {
public:
    void OnUsbMessage(const std::string& caption, const std::string& text) override
    {
        // The callbacks run on the link's worker thread, so each one takes the lock before it
        // touches the fields.
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(caption + ": " + text);
    }
    void OnUsbProgress(const link::CUsbLink::Progress& p) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the newest progress is kept. It is printed once, after the transfer has ended.
        last_ = p;
    }
    void OnUsbCompleted(QByteArray stream) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_ = std::move(stream);
        // The stream and the flag are set under one lock, so whoever sees completed_ as true under
        // that lock also finds the whole stream.
        completed_ = true;
    }
    void OnUsbEnded(link::CUsbLink::End end) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end_ = end;
    }

    // Guards all the fields below while the link is running. TransferUsb reads them without the
    // lock, which is right only because it does so after the link is gone.
    std::mutex mutex_;
    std::vector<std::string> messages_;
    link::CUsbLink::Progress last_;
    QByteArray stream_;
    // Tells whether a stream was handed over; end_ tells how the worker stopped. Both are needed,
    // since an unfinished transfer has more than one cause.
    bool completed_ = false;
    link::CUsbLink::End end_ = link::CUsbLink::End::Stopped;
};

// Reads the instrument at `index` (0 for "USB1") through `device` and writes OUT.
int TransferUsb(link::Ch375Device& device, int index, const std::string& out)
{
    // Declared outside the block so that it outlives the link, which holds on to it for its
    // callbacks.
    CliUsbListener listener;
    {
        // The order is to choose the instrument, start, and wait. The block then destroys the link
        // before anything below reads the listener, so no callback can change the fields
        // meanwhile.
        link::CUsbLink usb(device, listener);
        usb.Reset(index);
        usb.StartUsbLink();
        usb.Wait();
    }
    for (const std::string& m : listener.messages_)
        std::fprintf(stderr, "kelvora-cli: %s\n", m.c_str());
    std::fprintf(stderr, "%d blocks, %zu of %zu bytes\n", listener.last_.blocksRead, listener.last_.bytes,
                 listener.last_.expected);
    // Without a completed stream nothing is decoded and no file is written, even if some blocks
    // arrived. A failed read has its own text; other endings share the general one.
    if (!listener.completed_) {
        if (listener.end_ == link::CUsbLink::End::ReadFailed)
            return Fail(std::string(link::kUsbReadFailedText));
        return Fail("the transfer did not complete; nothing written");
    }
    CKelvoraDoc doc;
    // The decoder gets no stream argument: it finds the bytes in the document's transfer buffer,
    // so they must be put there first.
    doc.TransferBuffer() = listener.stream_;
    return Report(link::DecodeUsbStream(doc, out));
}

// Takes the same path as the real instrument, with only the device exchanged. The instrument is
// owned here and lives until the transfer has returned.
int TransferUsbImage(const std::string& image, const std::string& out)
{
    std::unique_ptr<link::SimulatedInstrument> instrument;
    const FileStatus st = link::SimulatedInstrument::Load(image, instrument);
    if (!st.ok)
        return Fail(st.reason);
    return TransferUsb(*instrument, 0, out);
}

// The real instrument through libusb, with the chip's ids or KELVORA_USB_ID.
int TransferUsbDevice(int index, const std::string& out)
{
    link::UsbIds ids;
    const QByteArray fromEnv = qgetenv("KELVORA_USB_ID");
    // An unset or empty variable keeps the default ids. A text that cannot be read as ids stops
    // the command before a device is made, so a typing error does not fall back to the defaults.
    if (!fromEnv.isEmpty() && !link::ParseUsbIds(fromEnv.toStdString(), ids))
        return UsageError("KELVORA_USB_ID must be VVVV:PPPP in hex, not \"" + fromEnv.toStdString() + "\"");
    std::unique_ptr<link::Ch375Device> device = link::MakeCh375Usb(ids);
    return TransferUsb(*device, index, out);
}

// Runs an event loop on this thread until the stream is complete, the port is lost, or no byte has
// come for timeoutS seconds. The two flags tell afterwards which it was: both false means the
// timeout.
int TransferSerial(const std::string& port, const std::string& out, int timeoutS)
{
    // QCoreApplication keeps references to argc and argv, so these are declared before app and
    // destroyed after it. An application that already exists is used instead, as there may be only
    // one.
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
        // A total of 0 or less is treated as not known, and the line then shows only the bytes
        // received.
        if (expected > 0)
            std::fprintf(stderr, "received %lld of %lld bytes\n", static_cast<long long>(received),
                         static_cast<long long>(expected));
        else
            std::fprintf(stderr, "received %lld bytes\n", static_cast<long long>(received));
    });
    bool lost = false;  // the port went away
    QObject::connect(&serial, &link::CSerialLink::portLost, &loop, [&] {
        lost = true;
        loop.quit();
    });
    QTimer watchdog;
    // The silence is checked ten times a second, so the wait can run about 100 ms past the limit.
    watchdog.setInterval(100);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        // The cast comes before the multiplication so that large values fit: 3,000,000 s make
        // 3,000,000,000 ms, more than a 32-bit int holds. A usual 60 s is compared as 60,000 ms.
        if (serial.MillisecondsSinceLastByte() >= qint64(timeoutS) * 1000)
            loop.quit();
    });
    watchdog.start();
    loop.exec();
    // The link is stopped before the buffer is measured or decoded, whichever way the loop ended.
    serial.Stop();
    if (lost)
        return Fail("the serial port " + port + " is gone (unplugged, or the other end hung up) after " +
                    std::to_string(doc.TransferBuffer().size()) + " bytes; nothing written");
    if (!completed)
        return Fail("no byte for " + std::to_string(timeoutS) + " s on " + port + " (" +
                    std::to_string(doc.TransferBuffer().size()) + " bytes received); nothing written");
    return Report(link::DecodeSerialStream(doc, out));
}

}  // namespace

// Does the second half of a transfer alone: the bytes come from a file, go into the transfer
// buffer and pass through the same decoders and the same report.
int RunDecode(const Args& args)
{
    CommandLine line("decode", "Decodes a transfer stream, as a link hands it to the decoder, into a result file.");
    line.AddOption({QStringLiteral("usb")}, QStringLiteral("the stream of the USB link"));
    line.AddOption({QStringLiteral("serial")}, QStringLiteral("the stream of the serial link"));
    line.AddPositional(QStringLiteral("STREAM"), QStringLiteral("the received bytes"));
    line.AddPositional(QStringLiteral("OUT.XSY"), QStringLiteral("the result file to write"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const bool usb = line.IsSet(QStringLiteral("usb"));
    // Equal flags mean that both or neither were given, so one comparison catches both mistakes.
    if (usb == line.IsSet(QStringLiteral("serial")))
        return UsageError("give one of --usb and --serial (see kelvora-cli decode --help)");
    std::vector<char> stream;
    // The limit passed is 64 MiB, 64 << 20 = 67,108,864 bytes.
    const FileStatus st = ReadWholeFile(line.Positional(0), stream, std::size_t(64) << 20);
    if (!st.ok)
        return Fail(st.reason);
    CKelvoraDoc doc;
    doc.TransferBuffer() = QByteArray(stream.data(), static_cast<qsizetype>(stream.size()));
    const std::string out = line.Positional(1);
    return Report(usb ? link::DecodeUsbStream(doc, out) : link::DecodeSerialStream(doc, out));
}

int RunTransfer(const Args& args)
{
    CommandLine line("transfer",
                     "Reads the instrument: over USB, against a simulated instrument serving a memory image, "
                     "or on a serial port; then decodes and writes the result file.");
    line.AddOption({QStringLiteral("usb")}, QStringLiteral("the instrument on USB (libusb; KELVORA_USB_ID=VVVV:PPPP "
                                                           "names other ids)"));
    line.AddOption({QStringLiteral("device")}, QStringLiteral("which instrument on USB, 1 to 6 (USB1 .. USB6)"),
                   QStringLiteral("N"), QStringLiteral("1"));
    line.AddOption({QStringLiteral("usb-image")}, QStringLiteral("the simulated instrument's memory"),
                   QStringLiteral("IMAGE"));
    line.AddOption({QStringLiteral("serial")}, QStringLiteral("a serial or pseudo-terminal port"),
                   QStringLiteral("PORT"));
    line.AddOption({QStringLiteral("timeout")}, QStringLiteral("serial: give up after S seconds without a byte"),
                   QStringLiteral("S"), QString::number(kDefaultSerialTimeoutS));
    line.AddPositional(QStringLiteral("OUT.XSY"), QStringLiteral("the result file to write"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const bool device = line.IsSet(QStringLiteral("usb"));
    const bool usb = line.IsSet(QStringLiteral("usb-image"));
    const bool serial = line.IsSet(QStringLiteral("serial"));
    // Each flag counts as 0 or 1, so the sum is 1 only when exactly one source was named. The
    // branches below rely on this: after USB and the image, only serial is left.
    if (int(device) + int(usb) + int(serial) != 1)
        return UsageError("give one of --usb, --usb-image and --serial (see kelvora-cli transfer --help)");
    // --device and --timeout carry default values, so their text cannot show whether they were
    // given. IsSet is asked instead, and an option that does not fit the source is refused.
    if (line.IsSet(QStringLiteral("device")) && !device)
        return UsageError("--device is for --usb");
    if (device) {
        if (line.IsSet(QStringLiteral("timeout")))
            return UsageError("--timeout is for --serial");
        int n = 0;
        if (!ParseInt(line.Value(QStringLiteral("device")), n) || n < 1 || n > link::kUsbDeviceCount)
            return UsageError("--device needs a number from 1 to " + std::to_string(link::kUsbDeviceCount));
        // The user counts from 1 and the link from 0: USB1 becomes index 0.
        return TransferUsbDevice(n - 1, line.Positional(0));
    }
    if (usb) {
        if (line.IsSet(QStringLiteral("timeout")))
            return UsageError("--timeout is for --serial");
        return TransferUsbImage(line.Value(QStringLiteral("usb-image")), line.Positional(0));
    }
    int timeoutS = 0;
    // Without the option this reads the default text "60". A timeout of 0 is refused, as the
    // watchdog would then end the transfer at its first tick.
    if (!ParseInt(line.Value(QStringLiteral("timeout")), timeoutS) || timeoutS < 1)
        return UsageError("--timeout needs a whole number of seconds, 1 or more");
    return TransferSerial(line.Value(QStringLiteral("serial")), line.Positional(0), timeoutS);
}

}  // namespace kelvora::cli
