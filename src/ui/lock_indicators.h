#pragma once
// The caps-lock, num-lock and scroll-lock panes of the status bar ("大写",
// "数字", "滚动"): each shows its text while its lock is on and stays blank
// otherwise. The states are read from the X keyboard; where the windowing
// system does not tell them (Wayland, offscreen), the panes are not shown.

#include <QLabel>
#include <QTimer>
#include <array>

class QStatusBar;

namespace kelvora::ui {

struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

class CLockIndicators : public QObject {
    Q_OBJECT

public:
    explicit CLockIndicators(QStatusBar* bar);

    bool Available() const { return available_; }
    void Show(const LockStates& s);
    QLabel* Pane(int i) const { return panes_[static_cast<std::size_t>(i)]; }

private:
    void Poll();

    std::array<QLabel*, 3> panes_{};
    QTimer timer_;
    bool available_ = false;
};

}  // namespace kelvora::ui
