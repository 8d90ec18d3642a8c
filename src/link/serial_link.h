#pragma once
// The serial link: the instrument pushes its stream at 2400 baud, 8N1; the
// link sends nothing. A 200 ms timer polls the port, appends what arrived to
// the document's transfer buffer and, once the stream's own length field
// (bytes 6 and 7) says everything is there, closes the port and says the
// buffer is complete. Everything runs on the thread that owns the link.
//
// A port that goes away while it is open (a USB adapter pulled, the other end
// of a pseudo-terminal hung up) is noticed from the port's own error: polling
// stops, the port is closed and portLost says so; the buffer keeps what
// arrived. With an idle time-out, no byte for that long stops the link the
// same way with timedOut.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSerialPort;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::link {

inline constexpr const char* kSerialOpenFailedText = "不能打开串口!";
inline constexpr int kSerialBaudRate = 2400;
inline constexpr int kSerialPollIntervalMs = 200;
inline constexpr int kSerialQueueSize = 1024;  // the receive buffer of one poll

// The system's serial ports as device paths (/dev/ttyS0, /dev/ttyUSB0 ...).
QStringList AvailableSerialPorts();

// Total length the stream announces in bytes 6 and 7; 0 before 8 bytes.
int SerialStreamLength(const QByteArray& buffer);

class CSerialLink : public QObject {
    Q_OBJECT

public:
    explicit CSerialLink(CKelvoraDoc& doc, QObject* parent = nullptr);
    ~CSerialLink() override;

    // Opens a port by its name or path at 2400 8N1 with the queues purged.
    // On failure `error` gets the system's reason.
    bool OpenSerialPort(const QString& portName, QString* error = nullptr);
    void CloseSerialPort();
    void PollSerialPort();

    // Stop, close, open `portName` and poll every 200 ms.
    bool Start(const QString& portName, QString* error = nullptr);
    // Stops polling and closes the port; the buffer keeps what arrived.
    void Stop();
    bool IsPolling() const { return timer_.isActive(); }
    bool IsOpen() const;
    // Milliseconds since the port was opened or the last byte arrived.
    qint64 MillisecondsSinceLastByte() const { return sinceLastByte_.elapsed(); }
    // Stop with timedOut after `ms` without a byte; 0 (the default) waits on.
    void SetIdleTimeout(qint64 ms) { idleTimeoutMs_ = ms; }

signals:
    void progress(qint64 received, qint64 expected);
    // The buffer holds the whole stream; the port is closed. Decode now.
    void completed();
    // The port is gone; polling has stopped and the port is closed. (The
    // system's error text says little here: a hang-up reads as end of file.)
    void portLost();
    // No byte within the idle time-out; polling has stopped, the port is closed.
    void timedOut();

private:
    void OnPortError(int error);

    CKelvoraDoc& doc_;
    QSerialPort* port_ = nullptr;
    QTimer timer_;
    QElapsedTimer sinceLastByte_;
    qint64 idleTimeoutMs_ = 0;
};

}  // namespace kelvora::link
