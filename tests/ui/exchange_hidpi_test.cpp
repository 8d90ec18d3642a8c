// 导出图片 and 复制图片 on a screen of device pixel ratio 2: the picture has
// the logical size of the view unless a scale is asked for.
#include "ui_test_support.h"

#include "exchange_commands.h"
#include "export_picture_dlg.h"
#include "kelvora_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

namespace kelvora::ui::test {

class ExchangeHiDpi : public SampleAppTest {};

TEST_F(ExchangeHiDpi, PicturesHaveTheLogicalSize)
{
    auto* commands = frame->findChild<CExchangeCommands*>(QStringLiteral("exchangeCommands"));
    ASSERT_NE(commands, nullptr);
    Show(1);
    QWidget* shown = frame->GetMainView()->Pages()->currentWidget();
    ASSERT_EQ(shown->devicePixelRatioF(), 2.0);
    EXPECT_EQ(commands->ShownSize(), shown->size());

    commands->CopyPictureAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), shown->size());

    PictureRequest r = commands->RequestFor(drawing::MapView::Spectrum, shown->size());
    const QString path = sample.Path(QStringLiteral("s.png"));
    QString error;
    ASSERT_TRUE(SavePicture(path, r, app->GetDocument()->GetCurrentArea(), &error));
    EXPECT_EQ(QImage(path).size(), shown->size());
    r.scale = 2.0;
    ASSERT_TRUE(SavePicture(path, r, app->GetDocument()->GetCurrentArea(), &error));
    EXPECT_EQ(QImage(path).size(), shown->size() * 2);
}

}  // namespace kelvora::ui::test
