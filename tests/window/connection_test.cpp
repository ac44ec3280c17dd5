// Probe, WLAN search, socket errors, watchdog and keep-alive.
#include "Blackhole.h"
#include "WindowFixture.h"

#include <QElapsedTimer>

#include <functional>
#include <stdexcept>
#include <QTabWidget>

using zelsim::Frame;
using zelsim::StatusRecord;
using zelsim::TChunk;
using zelsim::TDrop;
using zelsim::VersionRecord;

// With the device answering, a menu search sends only the version query and shows the three
// versions, leaving the synchronising checkboxes as set.
TEST_F(WindowTest, SearchWithDeviceReachable) {
  OpenIdle();
  w->CB_Boot->setChecked(true);  // the search does not synchronise
  w->CB_Konfiguration->setChecked(false);
  sim.SetVersions({0x05, 0x0B2C, 0x0123});
  Click(*w, &TFMain::MI_WLANClick);
  ASSERT_TRUE(WaitUntil([&] { return !w->EWLANDevice->text().isEmpty(); }));
  EXPECT_TRUE(w->CB_WLAN->isChecked());
  // The numbers show as hex digits: 0x05 as V05, 0x0B2C after ZEL, 0x0123 as V123.
  EXPECT_EQ(w->EWLANDevice->text(), QStringLiteral("LAN V05; ZEL0B2C V123"));
  EXPECT_TRUE(w->CB_Boot->isChecked());
  EXPECT_FALSE(w->CB_Konfiguration->isChecked());
  // After a search the keep-alive uses the longer after-search interval, until the next exchange
  // restores keepAlive.
  EXPECT_EQ(w->Timer1->interval(), Timings().keepAliveAfterSearch);
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_EQ(sim.RequestCodes(), QList<uint8_t>{0x12}) << "the version query only";
  EXPECT_TRUE(prompter.shown.empty());
}

// Over a link slower than the search's wait the version answer comes after
// the search has ended: no exchange expects anything then, and a version
// record is taken whenever it comes. The next operation gets its own answer.
TEST_F(WindowTest, SearchTakesAVersionAnswerThatComesLate) {
  OpenIdle();
  sim.SetVersions({0x05, 0x0B2C, 0x0123});
  // Each answer comes 200 ms after searchAnswerWait, so the version record arrives only once the
  // search has stopped waiting.
  sim.SetLatency(Timings().searchAnswerWait + 200);
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_TRUE(WaitUntil([&] { return !w->EWLANDevice->text().isEmpty(); }));
  EXPECT_EQ(w->EWLANDevice->text(), QStringLiteral("LAN V05; ZEL0B2C V123"));
  // No delay again, so the synchronise's status answer comes within its exchange.
  sim.SetLatency(0);
  w->CB_Konfiguration->setChecked(true);
  sim.SetStatusReply(90);
  Click(*w, &TFMain::B_SyncClick);
  // These two states follow from status 90, not from the late version record, so the synchronise
  // got its own reply.
  EXPECT_TRUE(w->CB_Boot->isChecked());
  EXPECT_FALSE(w->CB_Konfiguration->isChecked());
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(WindowTest, SearchWithDeviceUnreachable) {
  OpenIdle();
  // The field is filled before the search, so it being empty afterwards shows that the failed
  // search cleared it.
  ASSERT_FALSE(w->EWLANDevice->text().isEmpty());
  // With no listener and the current connection closed, the search's connect reaches nothing.
  sim.SetListening(false);
  sim.DropNow(TDrop::Close);
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_EQ(prompter.Infos(), QStringList{"Access Point ZEL7x not found!"});
  EXPECT_FALSE(w->CB_WLAN->isChecked());
  EXPECT_TRUE(w->EWLANDevice->text().isEmpty());
  EXPECT_FALSE(w->TCP_Client->Connected());
}

TEST_F(WindowTest, ProbeGivesUpOnADeviceThatDoesNotAnswerTheConnectAfterItsTimeOut) {
  Blackhole hole;
  ASSERT_TRUE(hole.ok());
  // Read from a default TTimings, not the fast test timings; the bounds below rest on its 500 ms.
  const int bound = TTimings{}.probeConnect;  // as shipped
  ASSERT_EQ(bound, 500);
  ASSERT_GT(Timings().linkConnect, 4 * bound) << "only the probe's bound can end it this early";
  struct Case {
    const char* name;
    std::function<void()> run;
    QString message;
  };
  const Case cases[] = {
      {"start-up",
       [&] {
         // Constructing the window probes at start-up; this replaces the window OpenIdle made with
         // one aimed at the unanswered port.
         w = std::make_unique<TFMain>(TFMainOptions{QStringLiteral("127.0.0.1"), hole.port()});
       },
       QStringLiteral("Access Point ZEL Pocket not found!")},
      {"WLAN search",
       [&] {
         // Both link clients point at the unanswered port, so the search's connect goes there.
         w->TCP_Client->SetRemote(QStringLiteral("127.0.0.1"), hole.port());
         w->ITCP_Client->SetRemote(QStringLiteral("127.0.0.1"), hole.port());
         Click(*w, &TFMain::MI_WLANClick);
       },
       QStringLiteral("Access Point ZEL7x not found!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenIdle();
    QElapsedTimer t;
    t.start();
    c.run();
    const qint64 elapsed = t.elapsed();
    // With bound 500, elapsed must lie in [480, 1200) ms: the probe's wait less 20 ms of slack,
    // and under 700 ms beyond it.
    EXPECT_GE(elapsed, bound - 20) << "it waited for the connect";
    // The probe's own limit ends it; a system connect time-out would take minutes.
    EXPECT_LT(elapsed, bound + 700);
    EXPECT_EQ(prompter.Infos(), QStringList{c.message});
    EXPECT_FALSE(w->CB_WLAN->isChecked());
    EXPECT_FALSE(w->TCP_Client->Connected());
    // Dropping the window and the prompts lets the next case count only its own message.
    w.reset();
    prompter.shown.clear();
  }
}

TEST_F(WindowTest, SearchAnswerIsReadUntilItsFrameIsComplete) {
  OpenIdle();
  const QByteArray answer = Frame(VersionRecord(0x07, 0x0A1B, 0x0222));
  // The frame comes in three pieces: the first byte at once, then bytes 1 to 6, then the rest,
  // each delayed 40; the version shows only if the reads are joined.
  sim.SetFault(zelsim::TFault::Answered(
      0x12, {TChunk{answer.left(1), 0}, TChunk{answer.mid(1, 6), 40}, TChunk{answer.mid(7), 40}}));
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_EQ(w->EWLANDevice->text(), QStringLiteral("LAN V07; ZEL0A1B V222"));
}

TEST_F(WindowTest, SearchAnswerCutShortIsIgnoredNotFilledWithOldBytes) {
  OpenIdle();
  // Old bytes in the buffer that would make a valid-looking version record.
  const QByteArray stale = Frame(VersionRecord(0x09, 0x0999, 0x0999));
  // A complete frame with other versions is left in the shared receive buffer; had the short
  // answer's missing bytes come from it, the field would show its versions.
  std::memcpy(ReceiveBuffer, stale.constData(), size_t(stale.size()));
  const QByteArray answer = Frame(VersionRecord(0x07, 0x0A1B, 0x0222));
  // Only the first 6 bytes are sent, so the frame never completes.
  sim.SetFault(zelsim::TFault::Answered(0x12, {TChunk{answer.left(6), 0}}));
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_TRUE(w->EWLANDevice->text().isEmpty());
  // The incomplete answer leaves the link marked available; only the field stays empty.
  EXPECT_TRUE(w->CB_WLAN->isChecked());
}

TEST_F(WindowTest, SearchAnswerLongerThanTwelveBytesIsCut) {
  OpenIdle();
  // A version record followed by a record with an unknown code: only the
  // first 8 payload bytes are looked at, so Busy is not cleared.
  const QByteArray answer = Frame(VersionRecord(0x07, 0x0A1B, 0x0222) + StatusRecord(0x33));
  sim.SetFault(zelsim::TFault::Answered(0x12, {TChunk{answer, 0}}));
  // Set by hand: dispatching the trailing status record would clear it.
  LinkState.Busy = true;
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_EQ(w->EWLANDevice->text(), QStringLiteral("LAN V07; ZEL0A1B V222"));
  EXPECT_TRUE(LinkState.Busy);
  // Put back to idle, as before the test set it.
  LinkState.Busy = false;
}

TEST_F(WindowTest, SearchAnswerOnTheRecorderPageIsNotAVersion) {
  OpenIdle();
  w->SelectVisiblePage(PAGE_RECORDER);
  // Set by hand, so that the recorder page's dispatch of the answer shows.
  LinkState.Busy = true;
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_TRUE(w->EWLANDevice->text().isEmpty());
  EXPECT_FALSE(LinkState.Busy) << "code 18 is unknown to the recorder table";
}

TEST_F(WindowTest, WatchdogEndsAnUnansweredExchangeAndKeepsTheLink) {
  OpenIdle();
  // 0x55 is never answered, so only the watchdog can end the exchange.
  sim.SetFault(zelsim::TFault::Silent(0x55));
  // Started so that its stop after the exchange can be checked.
  w->Timer2->start(1000);
  Exchange(Bytes({0x55}));
  EXPECT_FALSE(LinkState.Busy);
  EXPECT_EQ(LinkState.ReplyCode, 5);
  EXPECT_STREQ(LinkState.ResultText, "Timeout: Device doesn't respond!");
  EXPECT_FALSE(w->Timer->isActive()) << "fires once per start";
  EXPECT_FALSE(w->Timer2->isActive());
  EXPECT_TRUE(w->CB_WLAN->isChecked());
  EXPECT_TRUE(w->TCP_Client->Connected());
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(WindowTest, DeviceClosingTheLinkInOrderIsLeftToTheWatchdog) {
  OpenIdle();
  // An orderly close, unlike the reset below, brings no message: the watchdog's code 5 ends the
  // exchange and the link stays marked available.
  sim.SetFault(zelsim::TFault::Dropped(0x55, TDrop::Close));
  Exchange(Bytes({0x55}));
  EXPECT_EQ(LinkState.ReplyCode, 5);
  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_TRUE(w->CB_WLAN->isChecked());
}

TEST_F(WindowTest, ResetDuringAnExchangeTakesTheLinkDown) {
  OpenIdle();
  // A reset is a socket error: it ends the exchange at once, shows the WLAN message, unmarks the
  // link, stops the keep-alive and clears the field.
  sim.SetFault(zelsim::TFault::Dropped(0x55, TDrop::Reset));
  Exchange(Bytes({0x55}));
  EXPECT_FALSE(LinkState.Busy);
  EXPECT_NE(LinkState.ReplyCode, 5) << "ended by the error, not the watchdog";
  EXPECT_EQ(prompter.Infos(), QStringList{"ZEL doesn't respond to WLAN!"});
  EXPECT_FALSE(w->CB_WLAN->isChecked());
  EXPECT_FALSE(w->TCP_Client->Connected());
  EXPECT_FALSE(w->Timer1->isActive());
  EXPECT_TRUE(w->EWLANDevice->text().isEmpty());

  // Later commands send nothing until a search succeeds.
  sim.ClearLog();
  Click(*w, &TFMain::B_SyncClick);
  Exchange(Bytes({0x55}));
  // Still two accepted connections: neither the synchronise nor the exchange reconnected.
  EXPECT_EQ(sim.ConnectionsAccepted(), 2) << "no reconnect";
  // Only a new search reopens the link; its one request is the version query.
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_TRUE(w->CB_WLAN->isChecked());
  ASSERT_TRUE(SimGot(1));
  EXPECT_EQ(sim.RequestCodes(), QList<uint8_t>{0x12});
}

TEST_F(WindowTest, SendOnALinkTheDeviceHasLeftIsASocketError) {
  OpenIdle();
  // The simulator resets and the test waits until it holds no connection, so the window sends on a
  // link already gone.
  sim.DropNow(TDrop::Reset);
  ASSERT_TRUE(WaitUntil([&] { return sim.OpenConnections() == 0; }));
  Exchange(Bytes({0x55}));
  // Two exchanges, yet the single message below.
  Exchange(Bytes({0x55}));
  EXPECT_EQ(prompter.Infos(), QStringList{"ZEL doesn't respond to WLAN!"});
  EXPECT_FALSE(w->CB_WLAN->isChecked());
}

TEST_F(WindowTest, KeepAliveQueriesAnIdleLinkAndDiscardsTheAnswer) {
  TTimings t = FastTimings();
  t.keepAlive = 150;
  SetTimings(t);
  OpenIdle();
  sim.SetStatusReply(90);
  // A value no answer sets; dispatching the status answer would change it to 90.
  LinkState.ReplyCode = 1234;
  w->Timer1->setInterval(t.keepAlive);
  w->Timer1->start();
  ASSERT_TRUE(WaitUntil([&] { return sim.CountRequests(0x55) >= 2; }));
  for (const auto& r : sim.Requests()) EXPECT_EQ(r.bytes, Bytes({0x55})) << "a lone status query";
  EXPECT_EQ(LinkState.ReplyCode, 1234) << "the answer is not dispatched";
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(WindowTest, KeepAliveStaysQuietWhileTheLinkIsDown) {
  TTimings t = FastTimings();
  t.keepAlive = 50;
  SetTimings(t);
  // With no listener the window opens with the link down.
  sim.SetListening(false);
  Open();
  w->Timer2->start(1000);
  // A counter on Timer1's timeout shows at least two ticks while the simulator got no request.
  w->Timer1->start(50);
  int fired = 0;
  QObject::connect(w->Timer1, &QTimer::timeout, [&] { ++fired; });
  ASSERT_TRUE(WaitUntil([&] { return fired >= 2; }));
  EXPECT_EQ(sim.Requests().size(), 0);
  EXPECT_FALSE(w->Timer2->isActive()) << "the keep-alive stops the memory-clearing ticker";
}

TEST_F(WindowTest, ReopeningARefusedLinkIsASocketError) {
  OpenIdle();
  w->TCP_Client->Close();  // the link is marked available but closed
  sim.SetListening(false);
  // The exchange tries to reopen the closed link, is refused, and reports it.
  Exchange(Bytes({0x55}));
  EXPECT_EQ(prompter.Infos(), QStringList{"ZEL doesn't respond to WLAN!"}) << "reported once";
  EXPECT_FALSE(w->CB_WLAN->isChecked());
  EXPECT_FALSE(LinkState.Busy);

  // With the device back, the link is reopened on demand.
  sim.SetListening(true);
  // Marked available again, the next exchange reopens the link; the simulator's default versions
  // appear.
  w->CB_WLAN->setChecked(true);
  Exchange(Bytes({0x12}));
  EXPECT_EQ(w->EWLANDevice->text(), QStringLiteral("LAN V03; ZEL0A1B V109"));
}

TEST_F(WindowTest, KeepAliveIntervalReturnsToNormalAtTheNextExchange) {
  OpenIdle();
  // Equal intervals would let the switch-back check pass unchanged.
  ASSERT_NE(Timings().keepAlive, Timings().keepAliveAfterSearch);
  Click(*w, &TFMain::MI_WLANClick);
  ASSERT_EQ(w->Timer1->interval(), Timings().keepAliveAfterSearch);
  Exchange(Bytes({0x55}));
  EXPECT_EQ(w->Timer1->interval(), Timings().keepAlive);
  EXPECT_TRUE(w->Timer1->isActive());
}

TEST_F(WindowTest, KeepAliveSendsOnlyWhileTheLinkIsMarkedAvailableAndOpen) {
  TTimings t = FastTimings();
  t.keepAlive = 40;
  SetTimings(t);
  struct Case {
    const char* name;
    bool available;  // CB_WLAN
    bool open;       // the link client
    bool sends;
  };
  const Case cases[] = {
      {"available and open", true, true, true},
      {"open but not marked available", false, true, false},
      {"marked available but closed", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenIdle();
    // Accepted connections before the ticks; the keep-alive must add none.
    const int connections = sim.ConnectionsAccepted();
    w->CB_WLAN->setChecked(c.available);
    if (!c.open) w->TCP_Client->Close();
    int ticks = 0;
    QObject::connect(w->Timer1, &QTimer::timeout, [&] { ++ticks; });
    w->Timer1->start(t.keepAlive);
    // Three ticks of 40 ms give the keep-alive three chances to send.
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    w->Timer1->stop();
    if (c.open) {
      // A marker sent after the ticks arrives after anything they sent.
      const uint8_t marker = 0x7E;
      ASSERT_TRUE(w->TCP_Client->Send(&marker, 1));
      ASSERT_TRUE(WaitUntil([&] { return sim.CountRequests(marker) == 1; }));
      EXPECT_EQ(sim.CountRequests(0x55) > 0, c.sends);
    } else {
      // On a closed link nothing reaches the simulator, the marker included, since none is sent.
      EXPECT_TRUE(sim.Requests().isEmpty());
    }
    EXPECT_EQ(sim.ConnectionsAccepted(), connections) << "the keep-alive never opens the link";
    EXPECT_TRUE(prompter.shown.empty());
    w.reset();
  }
}

TEST_F(WindowTest, AnErrorRaisedInsideATransferIsReportedAsAccessPointNotFound) {
  struct Case {
    const char* name;
    bool errorHandlerRaises;
    QString message;
  };
  const Case cases[] = {
      {"socket error, reported as such", false, QStringLiteral("ZEL doesn't respond to WLAN!")},
      {"an error raised while it is reported", true, QStringLiteral("Access Point ZEL7x not found!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenIdle();
    if (c.errorHandlerRaises)
      w->TCP_Client->OnError = [](int) { throw std::runtime_error("raised inside the transfer"); };
    sim.SetFault(zelsim::TFault::Dropped(0x55, TDrop::Reset));
    // The exception stays inside the exchange and ends as the access-point message.
    EXPECT_NO_THROW(Exchange(Bytes({0x55})));
    EXPECT_EQ(prompter.Infos(), QStringList{c.message});
    EXPECT_TRUE(WaitUntil([] { return !LinkState.Busy; })) << "the watchdog still ends the exchange";
    w.reset();
  }
}

// An answer that comes long after its exchange ended, beyond the time the
// link is held for it, while the next operation waits for its own answer:
// it is not taken for that one's.
TEST_F(WindowTest, AnAnswerFarTooLateIsNotTheNextOperationsReply) {
  TTimings t = FastTimings();
  // 1000 ms puts the first answer at 2500 ms and the second at 900 ms.
  t.watchdog = 1000;
  SetTimings(t);
  OpenIdle();
  // The first Synchronize's answer comes at 2.5 watchdogs: after its
  // exchange (1) and the time the link is held for it (2), in the middle of
  // the second Synchronize's exchange, whose own answer comes in time.
  sim.SetFault(zelsim::TFault::Answered(0x55, {TChunk{Frame(StatusRecord(85)), t.watchdog * 5 / 2}}));
  // Faults for 0x55 are taken in order, one per request: the first synchronise gets the 2500 ms
  // answer, the second the 900 ms one.
  sim.SetFault(zelsim::TFault::Answered(0x55, {TChunk{Frame(StatusRecord(90)), t.watchdog * 9 / 10}}));
  Click(*w, &TFMain::B_SyncClick);
  EXPECT_EQ(LinkState.ReplyCode, REPLY_TIMEOUT);
  Click(*w, &TFMain::B_SyncClick);
  EXPECT_TRUE(w->CB_Boot->isChecked()) << "its own answer";
  EXPECT_FALSE(w->CB_Konfiguration->isChecked()) << "not the first one's";
  // The second answer's code; the first's 85, arriving mid-exchange, was not taken.
  EXPECT_EQ(LinkState.ReplyCode, 90);
  EXPECT_TRUE(prompter.shown.empty());
}
