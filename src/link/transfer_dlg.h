#pragma once
// The transfer dialog "数据传输": choose the target file and the port, start
// the USB or serial link, follow its progress, and end once the stream is
// decoded into the target file.
//
// The old target file stays as it is until the new one is complete (the
// result is written to a temporary file and renamed), so a cancelled or
// failed transfer leaves it byte for byte. Cancel, close and a second start
// stop a running link and close the device first; a second start refused
// at its checks (the file is open, the old file is kept) leaves the running
// link going. A serial port that goes away, or stays silent for a minute,
// stops the transfer with a message. The USB worker's events
// are queued to this dialog and the stream is decoded here, on the
// interface thread.

#include "transfer_decode.h"
#include "usb_link.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::link {

class CSerialLink;

class CTransferDlg : public QDialog, private CUsbLink::Listener {
    Q_OBJECT

public:
    enum class PortType { Usb, Com };

    CTransferDlg(CKelvoraDoc& doc, const QString& appTitle, QWidget* parent = nullptr);
    ~CTransferDlg() override;

    QString TargetPath() const { return targetPath_; }
    void SetTargetPath(const QString& path);
    // 1 once a decoder has run.
    bool TransferDone() const { return transferDone_; }
    // Whether that decoder wrote the target file (the frame then opens it).
    bool ResultWritten() const { return resultWritten_; }
    bool IsReceiving() const;

    // A serial transfer that hears no byte for this long stops and says so
    // (the instrument sends its stream without pauses).
    static constexpr qint64 kDefaultSerialIdleTimeoutMs = 60000;
    void SetSerialIdleTimeout(qint64 ms) { serialIdleTimeoutMs_ = ms; }

    void SetPortType(PortType type);
    PortType GetPortType() const;
    // The folder browser's choice applied: folder + "XSYDat.XSY".
    void ApplyFolder(const QString& folder);

    // The controls, for tests and screenshots.
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* BrowseButton() const { return browseButton_; }
    QComboBox* PortList() const { return portList_; }
    QLabel* StatusArea() const { return status_; }
    QProgressBar* Progress() const { return progress_; }

    static QString DefaultTargetPath();

public slots:
    void OnStart();
    void OnBrowse();
    void reject() override;

protected:
    // The folder dialog; tests replace it.
    virtual QString ChooseFolder();

private:
    // USB worker events, queued to the interface thread.
    void OnUsbMessage(const std::string& caption, const std::string& text) override;
    void OnUsbProgress(const CUsbLink::Progress& progress) override;
    void OnUsbCompleted(QByteArray stream) override;
    void OnUsbEnded(CUsbLink::End end) override;

    void FillPortList();
    bool CheckTarget();
    void StartUsb();
    void StartSerial();
    void StopLinks();
    void FinishDecoded(const DecodeOutcome& outcome);
    void SetStatus(const QString& text);
    void SetReceiving(bool receiving);
    void Tell(const QString& caption, const QString& text, bool error);

    CKelvoraDoc& doc_;
    QString appTitle_;
    QString targetPath_;
    bool transferDone_ = false;
    bool resultWritten_ = false;
    bool usbReceiving_ = false;
    std::atomic<int> generation_{0};  // events of an earlier start are dropped (read on the worker)

    std::unique_ptr<Ch375Device> usbDevice_;
    std::unique_ptr<CUsbLink> usbLink_;
    CSerialLink* serialLink_ = nullptr;
    QString serialPortName_;
    qint64 serialIdleTimeoutMs_ = kDefaultSerialIdleTimeoutMs;

    QLineEdit* pathEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QRadioButton* usbRadio_ = nullptr;
    QRadioButton* comRadio_ = nullptr;
    QComboBox* portList_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace kelvora::link
