/*
 * Builds the device a USB transfer reads from. An image path, looked up in the environment before
 * the settings, selects the simulated instrument; without one, ids from the environment, else from
 * the settings, else the initial ones of UsbIds go to MakeCh375Usb. The configuration is read on
 * each call, so a change counts from the next start.
 */
#include "usb_device_config.h"

#include "simulated_instrument.h"

#include <QSettings>
#include <QString>
#include <cstdio>

namespace kelvora::link {
namespace {

std::string Setting(const char* key) { return QSettings().value(QString::fromLatin1(key)).toString().toStdString(); }

std::string Environment(const char* name) { return qEnvironmentVariable(name).toStdString(); }

void ArmFaultFromText(SimulatedInstrument& sim, const std::string& text)
{
    char kind[16] = {};
    int block = -1;
    // "fail:3" gives the word "fail" and block 3. "fail" alone, "Fail:3" and "fail:-1" arm
    // nothing. The width of 15 leaves room for the closing zero in kind.
    if (std::sscanf(text.c_str(), "%15[a-z]:%d", kind, &block) != 2 || block < 0)
        return;
    const std::string k = kind;
    if (k == "fail")
        sim.ArmFault(SimulatedInstrument::Fault::FailRead, block);
    else if (k == "stall")
        sim.ArmFault(SimulatedInstrument::Fault::StallRead, block);
    else if (k == "unplug")
        sim.ArmFault(SimulatedInstrument::Fault::Unplug, block);
}

}  // namespace

UsbDeviceChoice MakeConfiguredUsbDevice()
{
    UsbDeviceChoice choice;
    std::string image = Environment("KELVORA_USB_SIMULATOR");
    if (image.empty())
        image = Setting("link/usbSimulatorImage");
    if (!image.empty()) {
        choice.simulated = true;
        choice.description = "模拟仪器 " + image;
        std::unique_ptr<SimulatedInstrument> sim;
        choice.status = SimulatedInstrument::Load(image, sim);
        // The device stays null and the real one is not tried instead; StartUsb shows the reason.
        if (!choice.status.ok)
            return choice;
        const int delay = qEnvironmentVariableIntValue("KELVORA_USB_SIMULATOR_DELAY_MS");
        if (delay > 0)
            sim->SetBlockDelayMs(unsigned(delay));
        ArmFaultFromText(*sim, Environment("KELVORA_USB_SIMULATOR_FAULT"));
        choice.device = std::move(sim);
        return choice;
    }
    UsbIds ids;
    const std::string fromEnv = Environment("KELVORA_USB_ID");
    // Once the variable is set, the settings are not consulted.
    if (!fromEnv.empty()) {
        ParseUsbIds(fromEnv, ids);
    } else {
        const std::string vendor = Setting("link/usbVendorId");
        const std::string product = Setting("link/usbProductId");
        if (!vendor.empty() && !product.empty())
            ParseUsbIds(vendor + ":" + product, ids);
    }
    char text[32];
    std::snprintf(text, sizeof text, "USB %04x:%04x", unsigned(ids.vendor), unsigned(ids.product));
    choice.description = text;
    choice.device = MakeCh375Usb(ids);
    return choice;
}

}  // namespace kelvora::link
