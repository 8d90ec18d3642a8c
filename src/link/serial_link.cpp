/*
 * Collects the stream the instrument pushes into the document's transfer buffer, one timer tick at
 * a time. Start opens the port and starts the timer; each tick appends what has arrived and
 * compares the buffer with the length the stream itself announces. A run ends by completion, idle
 * time-out or port error, and the timer is stopped and the port closed before the signal goes out.
 * Bytes are appended and the buffer is not cleared here, so it must be empty when a transfer
 * begins.
 */
#include "serial_link.h"

#include "kelvora_doc.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace kelvora::link {

QStringList AvailableSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

int SerialStreamLength(const QByteArray& buffer)
{
    if (buffer.size() < 8)
        return 0;
    // Bytes 0x01 0x2C give 1 * 256 + 44 = 300; without the casts a byte above 127 could count as
    // negative.
    return static_cast<unsigned char>(buffer[6]) * 256 + static_cast<unsigned char>(buffer[7]);
}

CSerialLink::CSerialLink(CKelvoraDoc& doc, QObject* parent) : QObject(parent), doc_(doc)
{
    timer_.setInterval(kSerialPollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &CSerialLink::PollSerialPort);
    sinceLastByte_.start();
}

CSerialLink::~CSerialLink() { CloseSerialPort(); }

bool CSerialLink::IsOpen() const { return port_ && port_->isOpen(); }

bool CSerialLink::OpenSerialPort(const QString& portName, QString* error)
{
    CloseSerialPort();
    auto* port = new QSerialPort(this);
    port->setPortName(portName);
    // Opened exclusively (Qt locks the port); a missing or busy port fails.
    if (portName.isEmpty() || !port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = portName.isEmpty() ? QStringLiteral("没有选择串口") : port->errorString();
        delete port;
        return false;
    }
    const bool set = port->setBaudRate(kSerialBaudRate) && port->setDataBits(QSerialPort::Data8) &&
                     port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
                     port->setFlowControl(QSerialPort::NoFlowControl);
    if (!set) {
        if (error)
            *error = port->errorString();
        port->close();
        delete port;
        return false;
    }
    port->setReadBufferSize(kSerialQueueSize);
    // Stale bytes would shift the stream, and the length would be read from the wrong places.
    port->clear(QSerialPort::AllDirections);
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { OnPortError(e); });
    port_ = port;
    sinceLastByte_.restart();
    return true;
}

void CSerialLink::CloseSerialPort()
{
    if (!port_)
        return;
    // Disconnected first, so an error raised while closing cannot come back into OnPortError.
    port_->disconnect(this);
    port_->close();
    // Later: the port may be closed from within its own error signal.
    port_->deleteLater();
    port_ = nullptr;
}

void CSerialLink::OnPortError(int error)
{
    // A hang-up reads as end of file (a read error), a removed device as a
    // resource error; either way no byte will come again.
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    if (!port_ || (e != QSerialPort::ResourceError && e != QSerialPort::ReadError &&
                   e != QSerialPort::DeviceNotFoundError && e != QSerialPort::PermissionError))
        return;
    timer_.stop();
    CloseSerialPort();
    emit portLost();
}

void CSerialLink::PollSerialPort()
{
    if (!port_)
        return;
    const qint64 waiting = port_->bytesAvailable();
    if (waiting <= 0) {
        // Looked at only on a tick that finds nothing waiting, so the time-out can come about one
        // poll interval late.
        if (idleTimeoutMs_ > 0 && sinceLastByte_.elapsed() >= idleTimeoutMs_) {
            Stop();
            emit timedOut();
        }
        return;
    }
    // At ten bits to a byte, 2400 baud brings about 48 bytes per 200 ms tick; whatever exceeds
    // 1024 waits for the next tick.
    const QByteArray bytes = port_->read(qMin<qint64>(waiting, kSerialQueueSize));
    if (bytes.isEmpty())
        return;
    sinceLastByte_.restart();
    QByteArray& buffer = doc_.TransferBuffer();
    buffer.append(bytes);
    const int total = SerialStreamLength(buffer);
    emit progress(buffer.size(), total);
    // Before 8 bytes the total is 0, which any size satisfies; the first test keeps that from
    // passing as a complete stream.
    if (buffer.size() >= 8 && buffer.size() >= total) {
        timer_.stop();
        CloseSerialPort();
        emit completed();
    }
}

bool CSerialLink::Start(const QString& portName, QString* error)
{
    Stop();
    if (!OpenSerialPort(portName, error))
        return false;
    timer_.start();
    return true;
}

void CSerialLink::Stop()
{
    timer_.stop();
    CloseSerialPort();
}

}  // namespace kelvora::link
