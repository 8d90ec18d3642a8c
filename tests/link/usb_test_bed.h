#pragma once
// A USB test bed for the real USB layer: umockdev fakes /sys and /dev, so
// libusb enumerates, opens and claims instruments that exist only here, and
// every usbdevfs ioctl libusb makes on them reaches MockUsbInstrument.
//
// The program runs under umockdev's preload library (the test is started
// through umockdev-wrapper); a child process started from the test inherits
// the bed through $UMOCKDEV_DIR and the preload.
//
// The instrument keeps the block rules of the real one: a bulk OUT transfer
// of two bytes on endpoint 0x02 requests block b (high byte first), the next
// bulk IN transfer on 0x82 returns bytes 64 b .. 64 b + 63 of its memory (the
// bytes that remain when the block starts inside the memory); a block that
// starts at or past the end stalls the IN endpoint; three zero bytes end the
// transfer. URBs complete asynchronously as the kernel's do: a submitted IN
// URB waits for its request, a discarded one is reaped with -ENOENT.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// umockdev's types, declared here so that this header can sit beside Qt's
// (GLib's headers and Qt's keywords do not mix in one file).
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;
struct _UMockdevTestbed;

namespace kelvora::test {

class MockUsbInstrument {
public:
    enum class Fault {
        None,
        SilentRead,  // the read of that block is never answered (the host's time-out ends it)
        StallRead,  // the read of that block stalls the IN endpoint
        Unplug,  // the instrument is unplugged when that block is read: every call after fails ENODEV
    };

    MockUsbInstrument(std::vector<char> memory, std::string devnode);
    ~MockUsbInstrument();
    MockUsbInstrument(const MockUsbInstrument&) = delete;
    MockUsbInstrument& operator=(const MockUsbInstrument&) = delete;

    void ArmFault(Fault fault, int block);

    // --- what the host did ---
    std::vector<int> Requests() const;  // block numbers in the order requested
    int BlocksServed() const;
    bool EndReceived() const;
    // usbdevfs calls by name, in order: "claim 0", "release 0", "clear_halt 0x82", "discard", ...
    std::vector<std::string> Calls() const;
    bool Called(const std::string& call) const;
    // Waits until a read of `block` is pending unanswered (SilentRead); false after `ms`.
    bool WaitForPendingRead(int block, int ms) const;

    const std::string& Devnode() const { return devnode_; }
    _UMockdevIoctlBase* Handler() const { return handler_; }

private:
    struct Urb;
    static int OnIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool HandleIoctl(_UMockdevIoctlClient* client);
    void Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void Serve();
    void Complete(std::unique_ptr<Urb> urb, int status, const char* bytes, int length);
    void Note(std::string call);

    const std::vector<char> memory_;
    const std::string devnode_;
    _UMockdevIoctlBase* handler_ = nullptr;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Fault fault_ = Fault::None;
    int faultBlock_ = -1;
    bool unplugged_ = false;
    int requested_ = -1;  // the block asked for and not yet read
    int silentBlock_ = -1;  // the block whose read is left unanswered
    std::vector<std::unique_ptr<Urb>> flyingIn_;
    std::vector<std::unique_ptr<Urb>> reapable_;
    std::vector<int> requests_;
    int served_ = 0;
    bool endReceived_ = false;
    std::vector<std::string> calls_;
};

class UsbTestBed {
public:
    UsbTestBed();
    ~UsbTestBed();
    UsbTestBed(const UsbTestBed&) = delete;
    UsbTestBed& operator=(const UsbTestBed&) = delete;

    // True when the program runs under umockdev's preload library.
    static bool Available();

    // An instrument on bus 1 at the next address, with the chip's ids unless
    // others are given; its descriptors: interface 0, bulk 0x02 and 0x82.
    MockUsbInstrument& AddInstrument(std::vector<char> memory, uint16_t vendor = 0x4348, uint16_t product = 0x5537);

private:
    _UMockdevTestbed* bed_ = nullptr;
    std::vector<std::unique_ptr<MockUsbInstrument>> instruments_;
};

}  // namespace kelvora::test
