#pragma once
// What drawing pictures without a window needs: a Qt Gui application on the
// offscreen platform (unless another is asked for), the font substitutions
// of the views, and Qt's notices kept off stderr. Hold one on the main
// thread's stack while pictures are drawn.

#include <memory>

class QGuiApplication;

namespace kelvora::cli {

class PictureSession {
public:
    PictureSession();
    ~PictureSession();
    PictureSession(const PictureSession&) = delete;
    PictureSession& operator=(const PictureSession&) = delete;

private:
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace kelvora::cli
