/*
 * Mirrors the keyboard's lock lights in three status-bar labels by reading the X indicator bits
 * every 250 ms. The constructor makes one trial read: if it fails, the labels are hidden and the
 * timer is not started. Text, label and state share the index 0 to 2, so their orders must agree.
 */
#include "lock_indicators.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QStatusBar>

#ifdef KELVORA_HAVE_XKB
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

namespace kelvora::ui {
namespace {

const char* const kTexts[3] = {"大写", "数字", "滚动"};

#ifdef KELVORA_HAVE_XKB
Display* XDisplay()
{
    // On another platform plugin there is no X connection to ask. The returned display belongs to
    // Qt and must not be closed.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// On failure s keeps the values it came with.
bool ReadStates(LockStates& s)
{
    Display* d = XDisplay();
    if (!d)
        return false;
    unsigned int state = 0;
    if (XkbGetIndicatorState(d, XkbUseCoreKbd, &state) != Success)
        return false;
    // The core keyboard's indicators: Caps Lock, Num Lock, Scroll Lock.
    s.caps = state & 1u;
    // A state of 3 means caps and num are on and scroll is off.
    s.num = state & 2u;
    s.scroll = state & 4u;
    return true;
}
#else
bool ReadStates(LockStates&) { return false; }
#endif

}  // namespace

CLockIndicators::CLockIndicators(QStatusBar* bar) : QObject(bar)
{
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("lockPane%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Sized for the text in advance, so a pane keeps its width while it is blank.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString::fromUtf8(kTexts[i])) + 12);
        bar->addPermanentWidget(l);
        panes_[static_cast<std::size_t>(i)] = l;
    }
    LockStates s;
    available_ = ReadStates(s);
    for (QLabel* l : panes_)
        l->setVisible(available_);
    if (available_) {
        Show(s);
        connect(&timer_, &QTimer::timeout, this, &CLockIndicators::Poll);
        timer_.start(250);
    }
}

void CLockIndicators::Show(const LockStates& s)
{
    const bool on[3] = {s.caps, s.num, s.scroll};
    for (int i = 0; i < 3; ++i)
        panes_[static_cast<std::size_t>(i)]->setText(on[i] ? QString::fromUtf8(kTexts[i]) : QString());
}

void CLockIndicators::Poll()
{
    LockStates s;
    // A failed read leaves the panes as last shown.
    if (ReadStates(s))
        Show(s);
}

}  // namespace kelvora::ui
