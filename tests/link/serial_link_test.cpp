// The serial link over a pseudo-terminal pair, the test playing the
// instrument: it writes the stream slowly in pieces.

#include "pty_pair.h"
#include "stream_builder.h"

#include "kelvora_doc.h"
#include "serial_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace kelvora;
using namespace kelvora::link;

namespace {

// Creates the application object once for the whole program, unless one exists already. argc and
// argv are static because QCoreApplication keeps referring to them for as long as it lives. The
// object is never deleted, so it outlasts every test.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Runs the event loop until `done` or `ms` pass; returns `done()`.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns without handling
    // an event. It is tested once more on return, so a condition met in the last round still
    // counts. The short sleep keeps the loop from using the processor fully when no event is
    // pending.
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Waits the full time with events still handled. A plain sleep would stop the link's polling as
// well, and the checks that follow would prove nothing.
void Idle(int ms)
{
    RunUntil([] { return false; }, ms);
}

// Every test starts with the port open and the link polling. The order of the members matters:
// link holds a reference to doc, and members are destroyed in reverse, so the link goes first,
// then the document, then the terminal pair.
struct SerialFixture : ::testing::Test {
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(pty.Ok());
        QObject::connect(&link, &CSerialLink::completed, [this] { completions++; });
        QString error;
        ASSERT_TRUE(link.Start(QString::fromStdString(pty.SlavePath()), &error)) << error.toStdString();
    }
    test::PtyPair pty;
    CKelvoraDoc doc;
    CSerialLink link{doc};
    int completions = 0;
};

// The stream is 218 bytes long: a head of 12, then 16 + 20 * 6 = 136 for the first area and 16 + 9
// * 6 = 70 for the second. The tests below cut it at points short of that.
std::string TwoAreaStream()
{
    std::vector<test::SerialArea> areas(2);
    areas[0].points = test::RowOfPoints(20, 10, [](int k) { return 0xFF00 + k; });
    areas[1].points = test::RowOfPoints(9, 10, [](int k) { return 0xFE00 + k; });
    return test::SerialStream(areas);
}

}  // namespace

TEST_F(SerialFixture, CompletesAtTheLengthFieldWhenPiecesArriveSlowly)
{
    const std::string stream = TwoAreaStream();
    std::size_t sent = 0;
    // The totals after each piece are 5, 45, 105 and 155. The first is too short to hold the
    // length field, the others stay below the announced 218, so none of them may complete the
    // transfer.
    const std::size_t pieces[] = {5, 40, 60, 50};  // then the rest
    for (std::size_t piece : pieces) {
        ASSERT_TRUE(pty.Send(stream.substr(sent, piece)));
        sent += piece;
        Idle(250);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(link.IsPolling());
    }
    EXPECT_EQ(doc.TransferBuffer().size(), qsizetype(sent));  // every byte kept across polls
    ASSERT_TRUE(pty.Send(stream.substr(sent)));
    ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 3000));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(link.IsPolling());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(doc.TransferBuffer().toStdString(), stream);
}

TEST_F(SerialFixture, ExtraBytesOfTheSameTickArePartOfTheBuffer)
{
    // The field in bytes 6 and 7 holds 0x0020, so 32 bytes are enough. The five extra bytes go out
    // in the same write, and the buffer must keep all 37 rather than be cut to the announced
    // length.
    std::string stream(32, '\x11');
    stream[6] = 0x00;
    stream[7] = 0x20;  // 32 bytes in all
    ASSERT_TRUE(pty.Send(stream + "EXTRA"));
    ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 3000));
    EXPECT_EQ(doc.TransferBuffer().toStdString(), stream + "EXTRA");
}

TEST_F(SerialFixture, FewerThanEightBytesKeepPolling)
{
    // An announced length of 0 must be told apart from a length not yet known. Seven bytes keep
    // the link waiting although 7 is more than 0; the eighth completes the field and with it the
    // transfer.
    std::string stream(20, '\0');  // announces 0 bytes: complete as soon as 8 are in
    ASSERT_TRUE(pty.Send(stream.substr(0, 7)));
    Idle(700);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(link.IsPolling());
    EXPECT_EQ(doc.TransferBuffer().size(), 7);
    ASSERT_TRUE(pty.Send(stream.substr(7, 1)));
    ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 3000));
    EXPECT_EQ(doc.TransferBuffer().size(), 8);
}

TEST_F(SerialFixture, CancelStopsPollingAndClosesThePort)
{
    const std::string stream = TwoAreaStream();
    ASSERT_TRUE(pty.Send(stream.substr(0, 30)));
    // Waits for the 30 bytes to arrive, so that Stop interrupts a transfer already under way and
    // the size checked at the end is known.
    ASSERT_TRUE(RunUntil([&] { return doc.TransferBuffer().size() == 30; }, 3000));
    link.Stop();
    EXPECT_FALSE(link.IsPolling());
    EXPECT_FALSE(link.IsOpen());
    // The pair holds its own end of the line open, so these bytes can still be written. The idle
    // time after them would let a link that went on polling add them to the buffer.
    pty.Send(stream.substr(30));
    Idle(500);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(doc.TransferBuffer().size(), 30);

    // A port that is not there.
    QString error;
    EXPECT_FALSE(link.Start(QStringLiteral("/dev/kelvora-no-such-port"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(link.Start(QString(), &error));
}

// The other end gone mid-stream: the link stops at once, closes the port and
// says so; what arrived stays in the buffer and nothing completes.
TEST_F(SerialFixture, AVanishedPortStopsTheLinkAndSaysSo)
{
    bool lost = false;
    QObject::connect(&link, &CSerialLink::portLost, [&] { lost = true; });
    const std::string stream = TwoAreaStream();
    ASSERT_TRUE(pty.Send(stream.substr(0, 100)));
    // The bytes must be in the buffer before the hang-up, otherwise some could be lost with the
    // line and the final count of 100 would not be certain.
    ASSERT_TRUE(RunUntil([&] { return doc.TransferBuffer().size() == 100; }, 3000));
    pty.HangUp();
    ASSERT_TRUE(RunUntil([&] { return lost; }, 3000));
    EXPECT_FALSE(link.IsPolling());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(doc.TransferBuffer().size(), 100);
}

TEST_F(SerialFixture, TheIdleTimeOutStopsALinkThatHearsNothing)
{
    int timeouts = 0;
    QObject::connect(&link, &CSerialLink::timedOut, [&] { ++timeouts; });
    // Set while the link is already running. The two waits of 400 ms add up to 800 ms, more than
    // the 600 ms allowed, so the link survives only if the second piece starts the count again.
    link.SetIdleTimeout(600);
    ASSERT_TRUE(pty.Send(TwoAreaStream().substr(0, 10)));
    Idle(400);
    ASSERT_TRUE(pty.Send(TwoAreaStream().substr(10, 10)));  // a byte restarts the wait
    Idle(400);
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(link.IsPolling());
    ASSERT_TRUE(RunUntil([&] { return timeouts > 0; }, 3000));
    EXPECT_FALSE(link.IsPolling());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(doc.TransferBuffer().size(), 20);
}

TEST(SerialLink, StreamLengthNeedsEightBytes)
{
    // With seven bytes the low byte of the length is still missing, so the result is 0 whatever
    // the others hold. With eight, bytes 6 and 7 are read high byte first: 0x0102 is 258.
    EXPECT_EQ(SerialStreamLength(QByteArray(7, '\xFF')), 0);
    QByteArray b(8, '\0');
    b[6] = '\x01';
    b[7] = '\x02';
    EXPECT_EQ(SerialStreamLength(b), 258);
}
