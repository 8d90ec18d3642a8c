/*
 * Runs a transfer from the instrument into a target file, over USB or a serial port. OnStart
 * checks the target, stops a link still running, clears the document's transfer buffer and hands
 * over to StartUsb or StartSerial. A completed stream is decoded and ends in FinishDecoded, which
 * closes the dialog unless writing failed. USB events are posted to the interface thread stamped
 * with generation_, which StopLinks and OnStart raise so that those of an earlier run are dropped.
 */
#include "transfer_dlg.h"

#include "kelvora_doc.h"
#include "qt_text.h"
#include "serial_link.h"
#include "usb_device_config.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvora::link {
namespace {

constexpr const char* kTargetName = "XSYDat.XSY";

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

QString CTransferDlg::DefaultTargetPath() { return QDir(QDir::homePath()).filePath(U(kTargetName)); }

CTransferDlg::CTransferDlg(CKelvoraDoc& doc, const QString& appTitle, QWidget* parent)
    : QDialog(parent), doc_(doc), appTitle_(appTitle)
{
    setObjectName(QStringLiteral("CTransferDlg"));
    setWindowTitle(QStringLiteral("数据传输"));

    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("targetPathEdit"));
    pathEdit_->setReadOnly(true);
    pathEdit_->setMinimumWidth(300);
    browseButton_ = new QPushButton(QStringLiteral("浏览..."), this);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->setAutoDefault(false);

    usbRadio_ = new QRadioButton(QStringLiteral("USB"), this);
    usbRadio_->setObjectName(QStringLiteral("usbRadio"));
    comRadio_ = new QRadioButton(QStringLiteral("COM"), this);
    comRadio_->setObjectName(QStringLiteral("comRadio"));
    auto* typeGroup = new QButtonGroup(this);
    typeGroup->addButton(usbRadio_);
    typeGroup->addButton(comRadio_);

    portList_ = new QComboBox(this);
    portList_->setObjectName(QStringLiteral("portList"));

    startButton_ = new QPushButton(QStringLiteral("开始传输"), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusArea"));
    status_->setWordWrap(true);
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setMinimumHeight(56);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("transferProgress"));
    // A range of 0 to 1 at value 0 draws an empty bar; StartUsb and StartSerial later set 0 to 0,
    // which Qt shows as a busy indicator.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("文件存储路径"), this), 0, 0);
    grid->addWidget(pathEdit_, 0, 1);
    grid->addWidget(browseButton_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("端口类型"), this), 1, 0);
    auto* types = new QHBoxLayout;
    types->addWidget(usbRadio_);
    types->addWidget(comRadio_);
    types->addStretch(1);
    grid->addLayout(types, 1, 1);
    grid->addWidget(startButton_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("端口号"), this), 2, 0);
    grid->addWidget(portList_, 2, 1);
    grid->addWidget(cancelButton_, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("传输状态"), this));
    layout->addWidget(status_);
    layout->addWidget(progress_);

    connect(browseButton_, &QPushButton::clicked, this, &CTransferDlg::OnBrowse);
    connect(startButton_, &QPushButton::clicked, this, &CTransferDlg::OnStart);
    connect(cancelButton_, &QPushButton::clicked, this, &CTransferDlg::reject);
    connect(usbRadio_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            FillPortList();
    });
    connect(comRadio_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            FillPortList();
    });

    SetTargetPath(DefaultTargetPath());
    // Checked after the connections are made, since the toggled signal is what fills the port list
    // the first time.
    usbRadio_->setChecked(true);
}

// StopLinks joins the USB worker, which calls back into this object, while the members and child
// widgets still exist.
CTransferDlg::~CTransferDlg() { StopLinks(); }

void CTransferDlg::SetTargetPath(const QString& path)
{
    targetPath_ = path;
    pathEdit_->setText(Native(path));
}

// The USB half is a flag of the interface thread: it stays true until the posted end event is
// handled or StopLinks clears it, even if the worker has already finished.
bool CTransferDlg::IsReceiving() const { return usbReceiving_ || (serialLink_ && serialLink_->IsPolling()); }

void CTransferDlg::SetPortType(PortType type) { (type == PortType::Usb ? usbRadio_ : comRadio_)->setChecked(true); }

CTransferDlg::PortType CTransferDlg::GetPortType() const
{
    return comRadio_->isChecked() ? PortType::Com : PortType::Usb;
}

void CTransferDlg::FillPortList()
{
    portList_->clear();
    if (GetPortType() == PortType::Usb) {
        portList_->setEditable(false);
        // The entries count from 1 but StartUsb passes on the list index, so USB1 is device 0 and
        // USB3 is device 2.
        for (int i = 1; i <= kUsbDeviceCount; ++i)
            portList_->addItem(QStringLiteral("USB%1").arg(i));
    } else {
        // The system's serial ports; another device path may be typed in.
        portList_->setEditable(true);
        portList_->addItems(AvailableSerialPorts());
        if (portList_->lineEdit())
            portList_->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    }
    portList_->setCurrentIndex(0);
}

void CTransferDlg::ApplyFolder(const QString& folder)
{
    // A cancelled folder dialog gives an empty string, which leaves the target as it was.
    // Otherwise "/data" becomes "/data/XSYDat.XSY", and "/" becomes "/XSYDat.XSY" without a
    // doubled slash.
    if (folder.isEmpty())
        return;
    SetTargetPath(folder.endsWith(QLatin1Char('/')) ? folder + U(kTargetName)
                                                    : folder + QLatin1Char('/') + U(kTargetName));
}

QString CTransferDlg::ChooseFolder()
{
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"),
                                             QFileInfo(targetPath_).absolutePath());
}

void CTransferDlg::OnBrowse() { ApplyFolder(ChooseFolder()); }

// exec holds the caller until the box is closed but keeps handling events, so posted USB events
// and link signals can run meanwhile. Callers set the status text first for that reason.
void CTransferDlg::Tell(const QString& caption, const QString& text, bool error)
{
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box.setObjectName(error ? QStringLiteral("transferErrorBox") : QStringLiteral("transferNoticeBox"));
    box.exec();
}

void CTransferDlg::SetStatus(const QString& text) { status_->setText(text); }

// The user cannot change path, type or port during a run, so the target that CheckTarget accepted
// is the one decoded into at the end. Start and cancel stay enabled to replace or end the run.
void CTransferDlg::SetReceiving(bool receiving)
{
    browseButton_->setEnabled(!receiving);
    usbRadio_->setEnabled(!receiving);
    comRadio_->setEnabled(!receiving);
    portList_->setEnabled(!receiving);
}

bool CTransferDlg::CheckTarget()
{
    const QString open = U(doc_.FilePath());
    // The plain comparison catches the same text even if the file is gone; the canonical one
    // catches another spelling or a symbolic link. canonicalFilePath is empty for a file that does
    // not exist, so without the exists test two missing files would count as the same.
    if (!open.isEmpty() &&
        (targetPath_ == open || (QFileInfo(targetPath_).exists() &&
                                 QFileInfo(targetPath_).canonicalFilePath() == QFileInfo(open).canonicalFilePath()))) {
        QMessageBox box(QMessageBox::Information, appTitle_,
                        QStringLiteral("该文件已经打开，请先关闭文件，然后进行传输!"), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("targetOpenBox"));
        box.exec();
        return false;
    }
    if (QFileInfo::exists(targetPath_)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("数据文件已存在，确认要覆盖吗？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("overwriteBox"));
        // Enter then keeps the old file, as does closing the box: any result but Yes makes OnStart
        // return.
        box.setDefaultButton(QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        // The old file stays until the new one is complete.
        return box.exec() == QMessageBox::Yes;
    }
    return true;
}

void CTransferDlg::OnStart()
{
    // The target is checked before anything is stopped: a start refused
    // here (the file is open, or the user keeps the old one) leaves a
    // running transfer going, its progress still shown as it comes.
    const bool doneBefore = transferDone_;
    // The boxes shown in here run an event loop of their own, so a running transfer goes on
    // receiving and may even finish before this returns.
    if (!CheckTarget())
        return;
    // transferDone_ is never set back to false, so it is compared with its value from before the
    // check: a dialog used again after a finished transfer can still start.
    if (transferDone_ && !doneBefore)
        return;  // the running transfer ended while the question was open
    StopLinks();  // a second start ends the running link first
    doc_.TransferBuffer().clear();
    // Raised even if StopLinks had no USB run to end, because a failed StartUsb can leave a posted
    // message behind.
    ++generation_;
    progress_->setRange(0, 1);
    progress_->setValue(0);
    if (GetPortType() == PortType::Usb)
        StartUsb();
    else
        StartSerial();
}

void CTransferDlg::StartUsb()
{
    UsbDeviceChoice choice = MakeConfiguredUsbDevice();
    if (!choice.device) {
        SetStatus(QStringLiteral("无法读取模拟仪器的存储映像：%1").arg(U(choice.status.reason)));
        return;
    }
    // The link holds a reference to the device, so the old link has to go before the device it
    // uses is replaced.
    usbLink_.reset();
    usbDevice_ = std::move(choice.device);
    // The cast is needed because the Listener base is private: inside make_unique the conversion
    // would not be allowed.
    usbLink_ = std::make_unique<CUsbLink>(*usbDevice_, static_cast<CUsbLink::Listener&>(*this));
    usbLink_->Reset(portList_->currentIndex() < 0 ? 0 : portList_->currentIndex());
    SetStatus(QStringLiteral("正在连接 %1（%2）...").arg(portList_->currentText(), U(choice.description)));
    progress_->setRange(0, 0);  // busy until the total is known
    // Events the worker posts at once wait until control is back in the event loop, so an early
    // end event cannot be handled before the flag below is set. On failure the link has posted its
    // own message, which later replaces the status text set here.
    if (usbLink_->StartUsbLink()) {
        usbReceiving_ = true;
        SetReceiving(true);
    } else {
        progress_->setRange(0, 1);
        SetStatus(
            QStringLiteral("连接失败：%1 上没有找到仪器。请检查连接后重新开始传输。").arg(portList_->currentText()));
    }
}

void CTransferDlg::StartSerial()
{
    // Built and connected once, then reused: connecting on each start would run the handlers
    // several times per signal. The dialog is the parent and deletes the link.
    if (!serialLink_) {
        serialLink_ = new CSerialLink(doc_, this);
        connect(serialLink_, &CSerialLink::progress, this, [this](qint64 received, qint64 expected) {
            if (expected > 0) {
                progress_->setRange(0, int(expected));
                // QProgressBar ignores a value beyond its maximum, so 1030 bytes of an expected
                // 1024 are shown as 1024.
                progress_->setValue(int(qMin(received, expected)));
                SetStatus(QStringLiteral("正在接收：已收到 %1 / %2 字节").arg(received).arg(expected));
            } else {
                SetStatus(QStringLiteral("正在接收：已收到 %1 字节").arg(received));
            }
        });
        // A link that stops without the stream: the old file stays as it is.
        const auto stopped = [this](const QString& status, const QString& told) {
            SetReceiving(false);
            progress_->setRange(0, 1);
            progress_->setValue(0);
            SetStatus(status);
            Tell(appTitle_, told, true);
        };
        connect(serialLink_, &CSerialLink::portLost, this, [this, stopped] {
            stopped(
                QStringLiteral("串口 %1 已断开（设备已拔出或对端已挂断），已收到 %2 字节；传输已停止，原文件未改动。")
                    .arg(serialPortName_)
                    .arg(doc_.TransferBuffer().size()),
                QStringLiteral("串口已断开，传输已停止。原文件未改动。"));
        });
        connect(serialLink_, &CSerialLink::timedOut, this, [this, stopped] {
            // Whole seconds, rounded down: 60000 ms gives 60, 1500 ms gives 1.
            const qint64 seconds = serialIdleTimeoutMs_ / 1000;
            stopped(QStringLiteral("%1 秒内没有收到数据（已收到 %2 字节），传输已停止，原文件未改动。")
                        .arg(seconds)
                        .arg(doc_.TransferBuffer().size()),
                    QStringLiteral("%1 秒内没有收到数据，传输已停止。请检查连接，在仪器上发送数据后重新开始传输。")
                        .arg(seconds));
        });
        connect(serialLink_, &CSerialLink::completed, this, [this] {
            SetReceiving(false);
            SetStatus(QStringLiteral("正在解码..."));
            FinishDecoded(DecodeSerialStream(doc_, targetPath_.toStdString()));
        });
    }
    const QString port = portList_->currentText().trimmed();
    serialPortName_ = port;
    // Handed over only here, so a timeout changed during a run reaches the link at the next start.
    serialLink_->SetIdleTimeout(serialIdleTimeoutMs_);
    QString error;
    if (!serialLink_->Start(port, &error)) {
        SetStatus(QStringLiteral("不能打开串口 %1：%2").arg(port, error));
        Tell(appTitle_, U(kSerialOpenFailedText), false);
        return;
    }
    SetReceiving(true);
    progress_->setRange(0, 0);
    SetStatus(QStringLiteral("正在等待仪器发送数据（%1，%2 波特）...").arg(port).arg(kSerialBaudRate));
}

void CTransferDlg::StopLinks()
{
    if (serialLink_)
        serialLink_->Stop();
    if (usbLink_)
        usbLink_->Stop();  // cancels a pending transfer and waits for the worker
    // Stop has joined the worker, so its last events are already posted with the old number.
    // Raising it drops them all, the end event included, which is why the flag is cleared here.
    if (usbReceiving_) {
        usbReceiving_ = false;
        ++generation_;
    }
    SetReceiving(false);
}

void CTransferDlg::reject()
{
    // Read before StopLinks, which ends what IsReceiving looks at. Only a stream cut short is
    // thrown away; otherwise the buffer is left alone.
    const bool wasReceiving = IsReceiving();
    StopLinks();
    if (wasReceiving)
        doc_.TransferBuffer().clear();
    QDialog::reject();
}

// --- USB worker events: queued to this thread, dropped once stale ---

void CTransferDlg::OnUsbMessage(const std::string& caption, const std::string& text)
{
    // Taken when the event happens and compared when it is handled, so an event that waited across
    // a stop or a new start is dropped. The lambda holds copies because the arguments may be gone
    // by then, and with the dialog as context Qt discards the call if the dialog is destroyed.
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, caption, text] {
            if (generation != generation_.load())
                return;
            SetStatus(U(text));
            Tell(U(caption), U(text), true);
        },
        Qt::QueuedConnection);
}

void CTransferDlg::OnUsbProgress(const CUsbLink::Progress& p)
{
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, p] {
            if (generation != generation_.load())
                return;
            if (p.expected > 0) {
                progress_->setRange(0, int(p.expected));
                progress_->setValue(int(qMin(p.bytes, p.expected)));
                SetStatus(QStringLiteral("正在接收：已读 %1 块，已收到 %2 / %3 字节")
                              .arg(p.blocksRead)
                              .arg(qulonglong(p.bytes))
                              .arg(qulonglong(p.expected)));
            } else {
                SetStatus(QStringLiteral("正在接收：已读 %1 块").arg(p.blocksRead));
            }
        },
        Qt::QueuedConnection);
}

void CTransferDlg::OnUsbCompleted(QByteArray stream)
{
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, stream] {
            if (generation != generation_.load())
                return;
            doc_.TransferBuffer() = stream;
            SetStatus(QStringLiteral("正在解码..."));
            FinishDecoded(DecodeUsbStream(doc_, targetPath_.toStdString()));
        },
        Qt::QueuedConnection);
}

void CTransferDlg::OnUsbEnded(CUsbLink::End end)
{
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, end] {
            if (generation != generation_.load())
                return;
            usbReceiving_ = false;
            SetReceiving(false);
            // FinishDecoded sets the bar and status for a completed stream, and its message box
            // may still be open, so neither is touched here.
            if (end == CUsbLink::End::Completed)
                return;
            progress_->setRange(0, 1);
            progress_->setValue(0);
            if (end == CUsbLink::End::ReadFailed)
                SetStatus(U(kUsbReadFailedText));
            else if (end == CUsbLink::End::RequestFailed)
                SetStatus(U(kUsbRequestFailedText));
            else
                SetStatus(QStringLiteral("传输已取消。"));
        },
        Qt::QueuedConnection);
}

void CTransferDlg::FinishDecoded(const DecodeOutcome& outcome)
{
    QStringList warnings;
    for (const std::string& w : outcome.warnings)
        warnings << U(w);
    switch (outcome.result) {
    case DecodeOutcome::Result::Written: {
        progress_->setRange(0, 1);
        progress_->setValue(1);
        SetStatus(QStringLiteral("传输完成：%1 个测区已写入 %2").arg(outcome.areaCount).arg(Native(targetPath_)));
        QMessageBox box(QMessageBox::Information, appTitle_, U(outcome.message), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("transferFinishedBox"));
        if (!warnings.isEmpty())
            box.setInformativeText(warnings.join(QLatin1Char('\n')));
        box.exec();
        transferDone_ = true;
        resultWritten_ = true;
        // Posted rather than called, so that the handler which led here returns before the dialog
        // closes. The flags above are already set by then.
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        break;
    }
    case DecodeOutcome::Result::NoTestData:
        SetStatus(U(outcome.message));
        Tell(appTitle_, U(outcome.message), false);
        // Counts as done although no file was written: the dialog closes, and ResultWritten tells
        // the caller the difference.
        transferDone_ = true;
        resultWritten_ = false;
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        break;
    case DecodeOutcome::Result::WriteFailed:
        // The dialog stays open: another folder may be chosen.
        progress_->setRange(0, 1);
        progress_->setValue(0);
        // transferDone_ is left as it was and the dialog stays usable. The reason goes only into
        // the status text. A new start receives the whole stream again, because OnStart clears the
        // buffer.
        SetStatus(U(outcome.message) + QStringLiteral("\n") + U(outcome.reason));
        Tell(appTitle_, U(outcome.message), true);
        break;
    }
}

}  // namespace kelvora::link
