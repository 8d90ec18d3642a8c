/*
 * Plays a USB instrument at the level of usbdevfs ioctls, so that libusb runs unchanged against a
 * block of memory. A submitted OUT URB completes at once and may leave a block number in
 * requested_; an IN URB waits in flyingIn_ until Serve pairs it with that number. Complete writes
 * the outcome into the client's URB and queues it in reapable_, from where a reap ioctl hands it
 * back. The ioctl handler holds mutex_ for its whole run, and the test's queries take the same
 * mutex, so they see a state between two ioctls. UsbTestBed owns the instruments and publishes
 * each one's device record and ioctl handler.
 */
#include "usb_test_bed.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kelvora::test {

// Holds one reference to each resolved piece of client memory and drops them when it is destroyed.
// It moves from flyingIn_ to reapable_ and dies once it has been reaped.
struct MockUsbInstrument::Urb {
    UMockdevIoctlData* urb = nullptr;  // the client's struct usbdevfs_urb, resolved
    UMockdevIoctlData* buffer = nullptr;  // its data buffer, resolved
    unsigned char endpoint = 0;
    int length = 0;

    ~Urb()
    {
        // Both may be null: Submit creates the Urb before it knows whether resolving succeeds, and
        // g_object_unref does not accept null.
        if (buffer)
            g_object_unref(buffer);
        if (urb)
            g_object_unref(urb);
    }
};

namespace {

constexpr std::size_t kBlockSize = 64;

// The value an ioctl's argument points to (an interface or endpoint number).
unsigned PointedUnsigned(UMockdevIoctlData* arg)
{
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
    // Stays 0 when the argument cannot be resolved; the recorded call then reads as if it named
    // interface 0.
    unsigned value = 0;
    if (d) {
        std::memcpy(&value, d->data, sizeof value);
        g_object_unref(d);
    }
    return value;
}

// At least two digits, so endpoint 2 gives "0x02". Called compares whole strings and depends on
// this form.
std::string Hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", v);
    return text;
}

}  // namespace

MockUsbInstrument::MockUsbInstrument(std::vector<char> memory, std::string devnode)
    : memory_(std::move(memory)), devnode_(std::move(devnode)), handler_(umockdev_ioctl_base_new())
{
    // The handler keeps a bare pointer to this object, which therefore must not move; the class
    // cannot be copied.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&MockUsbInstrument::OnIoctl), this);
}

MockUsbInstrument::~MockUsbInstrument()
{
    // Comes before the reference is dropped: if someone else still holds the handler, a later
    // ioctl must not call into a destroyed object.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
}

// One fault at a time; a new call replaces the last. It strikes when a read of that block is
// served and stays armed, so asking for the block again fails again. Arming None does not plug an
// unplugged instrument back in.
void MockUsbInstrument::ArmFault(Fault fault, int block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    faultBlock_ = block;
}

std::vector<int> MockUsbInstrument::Requests() const
{
    // Returns a copy made under the lock, because an ioctl may append to the list while the caller
    // looks at it.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Counts only reads answered with data; stalled, silent and unplugged ones are left out.
int MockUsbInstrument::BlocksServed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return served_;
}

bool MockUsbInstrument::EndReceived() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endReceived_;
}

std::vector<std::string> MockUsbInstrument::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool MockUsbInstrument::Called(const std::string& call) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

// Waiting releases mutex_, so ioctls go on meanwhile. Both conditions are needed: silentBlock_
// keeps its value after the read is discarded, and only a non-empty flyingIn_ shows that a read is
// still pending.
bool MockUsbInstrument::WaitForPendingRead(int block, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return silentBlock_ == block && !flyingIn_.empty(); });
}

// The caller must already hold mutex_; it is not recursive, so locking here again would hang.
void MockUsbInstrument::Note(std::string call)
{
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

int MockUsbInstrument::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    return static_cast<MockUsbInstrument*>(self)->HandleIoctl(client);
}

// Submit, Serve, Complete and Note run under the lock taken here. Each path completes the client
// exactly once, since the host's ioctl call waits for that answer, and TRUE tells umockdev that
// the request was handled.
bool MockUsbInstrument::HandleIoctl(UMockdevIoctlClient* client)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;

    // Unplugged: what was in flight is reaped as ended by the disconnect, then
    // every call fails as on a device that is gone.
    if (unplugged_ && !(reap && !reapable_.empty())) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        // The last flag promises the host that finished URBs can still be reaped after a
        // disconnect, which the unplugged check above keeps.
        const guint32 caps =
            USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        umockdev_ioctl_data_update(d, 0, const_cast<guint8*>(reinterpret_cast<const guint8*>(&caps)), sizeof caps);
        g_object_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:  // libusb's detach of a kernel driver: there is none bound
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return TRUE;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:  // its struct starts with the interface number
        // Both ways of claiming are recorded as the same "claim N", so a test need not know which
        // one libusb chose.
        Note("claim " + std::to_string(PointedUnsigned(arg)));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
        Note("release " + std::to_string(PointedUnsigned(arg)));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_CLEAR_HALT:
        // Only recorded. No halted state is kept: a stall ends one URB, and the next request is
        // served whether or not the halt was cleared.
        Note("clear_halt " + Hex(PointedUnsigned(arg)));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_SUBMITURB: Submit(client, arg); return TRUE;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        // The blocking form gets EAGAIN too. Waiting here with mutex_ held would shut out the very
        // ioctls that fill the queue.
        if (reapable_.empty()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        std::unique_ptr<Urb> done = std::move(reapable_.front());
        reapable_.erase(reapable_.begin());
        UMockdevIoctlData* where = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
        // Gives the client the address of the URB it submitted, oldest completed first.
        umockdev_ioctl_data_set_ptr(where, 0, done->urb);
        g_object_unref(where);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        // The argument is the client's address of the URB itself.
        gulong address = 0;
        std::memcpy(&address, arg->data, sizeof address);
        const auto it = std::find_if(flyingIn_.begin(), flyingIn_.end(),
                                     [&](const std::unique_ptr<Urb>& u) { return u->urb->client_addr == address; });
        Note("discard");
        // The URB is unknown or has already completed and waits to be reaped; the kernel answers
        // EINVAL here as well.
        if (it == flyingIn_.end()) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        std::unique_ptr<Urb> urb = std::move(*it);
        flyingIn_.erase(it);
        // Discarding does not take the URB away: it joins the queue with -ENOENT and the host
        // still has to reap it.
        Complete(std::move(urb), -ENOENT, nullptr, 0);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    default:
        // Recorded by number, so an ioctl that this model lacks shows up in Calls.
        Note("unhandled " + Hex(unsigned(request)));
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
}

void MockUsbInstrument::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    auto urb = std::make_unique<Urb>();
    urb->urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (!urb->urb) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    usbdevfs_urb header;
    std::memcpy(&header, urb->urb->data, sizeof header);
    urb->endpoint = header.endpoint;
    urb->length = header.buffer_length;
    // Refuses anything but bulk transfers on the two endpoints, and leaves a note of the endpoint
    // so that a test can see it.
    if (header.type != USBDEVFS_URB_TYPE_BULK || (header.endpoint != 0x02 && header.endpoint != 0x82) ||
        header.buffer_length < 0) {
        Note("bad urb " + Hex(header.endpoint));
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // Follows the buffer pointer inside the client's URB, so it needs the resolved URB as its
    // base. The result may be null, hence the checks before it is used.
    urb->buffer =
        umockdev_ioctl_data_resolve(urb->urb, offsetof(usbdevfs_urb, buffer), gsize(header.buffer_length), nullptr);
    if (header.endpoint == 0x02) {
        const auto* bytes = urb->buffer ? reinterpret_cast<const unsigned char*>(urb->buffer->data) : nullptr;
        if (bytes && header.buffer_length == 2) {
            // High byte first: the bytes 1 and 44 ask for block 300. A request that no read has
            // taken yet is replaced by the next one, though both stay in requests_.
            requested_ = bytes[0] * 256 + bytes[1];
            requests_.push_back(requested_);
        } else if (bytes && header.buffer_length == 3 && !bytes[0] && !bytes[1] && !bytes[2]) {
            endReceived_ = true;
        }
        Note("out " + std::to_string(header.buffer_length));
        const int length = header.buffer_length;
        // OUT transfers finish at once with their full length; no bytes are passed, so the
        // client's buffer is left as it is.
        Complete(std::move(urb), 0, nullptr, length);
    } else {
        flyingIn_.push_back(std::move(urb));
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    // Called for both directions, so it does not matter whether the host submits the read before
    // or after the request for its block.
    Serve();
}

// Answers the oldest pending read once a block has been requested.
void MockUsbInstrument::Serve()
{
    while (!flyingIn_.empty() && requested_ >= 0) {
        const int block = requested_;
        // One request answers one read. As it is used up here, the loop makes at most one pass per
        // call, and a later read waits for a new request.
        requested_ = -1;
        if (block == faultBlock_ && fault_ != Fault::None) {
            if (fault_ == Fault::SilentRead) {
                // The URB stays in flyingIn_, where a discard from the host can still find it.
                silentBlock_ = block;
                changed_.notify_all();
                return;
            }
            std::unique_ptr<Urb> urb = std::move(flyingIn_.front());
            flyingIn_.erase(flyingIn_.begin());
            if (fault_ == Fault::StallRead) {
                Complete(std::move(urb), -EPIPE, nullptr, 0);
                continue;
            }
            // Unplug: the pending read ends with the disconnect.
            Complete(std::move(urb), -ESHUTDOWN, nullptr, 0);
            // All other pending reads end as well. They wait in reapable_, which HandleIoctl
            // empties to the host before calls fail with ENODEV.
            for (std::unique_ptr<Urb>& other : flyingIn_)
                Complete(std::move(other), -ESHUTDOWN, nullptr, 0);
            flyingIn_.clear();
            unplugged_ = true;
            Note("unplugged");
            return;
        }
        std::unique_ptr<Urb> urb = std::move(flyingIn_.front());
        flyingIn_.erase(flyingIn_.begin());
        const std::size_t start = kBlockSize * std::size_t(block);
        // A block starting exactly at the end stalls too, rather than returning an empty read.
        if (start >= memory_.size()) {
            Complete(std::move(urb), -EPIPE, nullptr, 0);  // nothing there: the chip stalls
            continue;
        }
        // The shortest of a full block, what is left of the memory and what the host asked for.
        // With 16139 bytes of memory, block 252 starts at 16128 and returns 11.
        const int length = int(std::min({kBlockSize, memory_.size() - start, std::size_t(urb->length)}));
        ++served_;
        Complete(std::move(urb), 0, memory_.data() + start, length);
    }
}

// Takes over the URB; `status` is 0 or a negative errno, as in the kernel. Data, status and length
// are written before the URB is queued, so a reaped URB is complete. Serve has already limited
// `length` to the buffer's size.
void MockUsbInstrument::Complete(std::unique_ptr<Urb> urb, int status, const char* bytes, int length)
{
    if (bytes && length > 0 && urb->buffer)
        umockdev_ioctl_data_update(urb->buffer, 0, const_cast<guint8*>(reinterpret_cast<const guint8*>(bytes)), length);
    umockdev_ioctl_data_update(urb->urb, offsetof(usbdevfs_urb, status), reinterpret_cast<guint8*>(&status),
                               sizeof status);
    umockdev_ioctl_data_update(urb->urb, offsetof(usbdevfs_urb, actual_length), reinterpret_cast<guint8*>(&length),
                               sizeof length);
    reapable_.push_back(std::move(urb));
    changed_.notify_all();
}

bool UsbTestBed::Available()
{
    const char* preload = std::getenv("LD_PRELOAD");
    // Looks for the name anywhere in the variable, so a full path or other preloaded libraries do
    // not matter. An unset variable gives false.
    return preload && std::strstr(preload, "libumockdev-preload");
}

UsbTestBed::UsbTestBed() : bed_(umockdev_testbed_new())
{
    if (!bed_)
        throw std::runtime_error("umockdev_testbed_new failed");
}

UsbTestBed::~UsbTestBed()
{
    // Members are destroyed only after this body, so without this line the instruments would
    // outlive the bed's reference.
    instruments_.clear();
    g_object_unref(bed_);
}

// The returned reference stays valid when more instruments are added, because the vector holds
// pointers and growing it does not move the objects.
MockUsbInstrument& UsbTestBed::AddInstrument(std::vector<char> memory, uint16_t vendor, uint16_t product)
{
    const int address = int(instruments_.size()) + 2;  // address 1 is the root hub's
    char devnode[64];
    std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", address);
    instruments_.push_back(std::make_unique<MockUsbInstrument>(std::move(memory), devnode));
    MockUsbInstrument& instrument = *instruments_.back();

    GError* error = nullptr;
    // Attached before the device is added, so the node already answers ioctls when the device
    // appears.
    if (!umockdev_testbed_attach_ioctl(bed_, devnode, instrument.Handler(), &error)) {
        // Copied first, because clearing the error frees its message.
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("attaching the ioctl handler failed: " + why);
    }
    // Device descriptor (USB 2.0, vendor-specific, 64-byte control packets),
    // one configuration with interface 0 and two bulk endpoints of 64 bytes.
    char descriptors[160];
    // The ids go in low byte first, as USB descriptors store them: 0x4348 is written as 4843.
    std::snprintf(descriptors, sizeof descriptors,
                  "12010002ff000040%02x%02x%02x%02x0001000000010902200001010080320904000002ff000000"
                  "0705020240000007058202400000",
                  vendor & 0xFF, vendor >> 8, product & 0xFF, product >> 8);
    char record[1024];
    // The address has to agree in the node name, DEVNUM and devnum, or the host would look for a
    // different node. The doubled backslash keeps \n as two characters, part of the attribute's
    // value instead of the end of the record's line.
    std::snprintf(record, sizeof record,
                  "P: /devices/pci0000:00/0000:00:14.0/usb1/1-%d\n"
                  "N: bus/usb/001/%03d\n"
                  "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                  "E: BUSNUM=001\nE: DEVNUM=%03d\nE: DEVNAME=%s\n"
                  "A: busnum=1\\n\nA: devnum=%d\\n\nA: speed=12\\n\nA: bConfigurationValue=1\\n\n"
                  "H: descriptors=%s\n",
                  address, address, address, devnode, address, descriptors);
    if (!umockdev_testbed_add_from_string(bed_, record, &error)) {
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("adding the instrument failed: " + why);
    }
    return instrument;
}

}  // namespace kelvora::test
