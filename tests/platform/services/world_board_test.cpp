// The world board client's own parts: signing, the key file, run ids, and what it does with no
// server (a closed port on this machine) or with sharing off. Against the real server, see
// tests/e2e/world_board.sh.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/services/world_board_client.h"
#include "platform/services/world_board_net.h"
#include "platform/store/file_writer.h"
#include "platform/store/log.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// A port on this machine that nothing listens on: bound, then closed again.
int closedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

template <class F>
bool eventually(F f, double seconds = 5) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

TEST(WorldBoardSigning, TheMessageIsMethodPathTimeAndTheBodysHash) {
  // sha256("") and sha256("abc"), as everyone computes them.
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(signedMessage("PUT", "/api/v1/runs/7f?x=1", 1767225600, "abc"),
            "PUT\n/api/v1/runs/7f\n1767225600\n"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const Identity id = Identity::make();
  const auto headers = signedHeaders(id, "POST", "/api/v1/runs", 1767225600, "{}");
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], "X-SV-Key: " + id.publicHex());
  EXPECT_EQ(headers[1], "X-SV-Time: 1767225600");
  const std::string sig = headers[2].substr(std::string("X-SV-Signature: ").size());
  EXPECT_EQ(sig.size(), 128u);
  EXPECT_TRUE(
      signatureOk(id.publicHex(), sig, signedMessage("POST", "/api/v1/runs", 1767225600, "{}")));
  // Any other message, or another key, does not verify.
  EXPECT_FALSE(
      signatureOk(id.publicHex(), sig, signedMessage("POST", "/api/v1/runs", 1767225601, "{}")));
  EXPECT_FALSE(signatureOk(Identity::make().publicHex(), sig,
                           signedMessage("POST", "/api/v1/runs", 1767225600, "{}")));
}

TEST(WorldBoardSigning, TheKeyFileReadsBackAndAnythingElseIsRefused) {
  const Identity id = Identity::make();
  const auto back = Identity::fromFile(id.fileBytes());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->publicHex(), id.publicHex());
  EXPECT_EQ(back->signHex("x"), id.signHex("x"));
  std::string flipped = id.fileBytes();
  flipped[100] = flipped[100] == '0' ? '1' : '0';  // the public half no longer fits the seed
  for (const std::string& bad :
       {std::string(), std::string("zz\n"), flipped, id.fileBytes().substr(0, 64) + "\n"})
    EXPECT_FALSE(Identity::fromFile(bad)) << bad;
}

TEST(WorldBoardClient, RunIdsThatNameFilesAreOnlyThirtyTwoLowercaseHexDigits) {
  EXPECT_TRUE(validRunId("0123456789abcdef0123456789abcdef"));
  for (const char* bad : {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
                          "../../../../etc/passwd0123456789a", "0123456789abcdef0123456789abcdeg"})
    EXPECT_FALSE(validRunId(bad)) << bad;
}

struct WorldBoardClientTest : ::testing::Test {
  fs::path dir = test::freshTestDir("sv_world_");
  Log log;
  WorldBoardOptions options(bool sharing) {
    WorldBoardOptions o;
    o.address = "http://127.0.0.1:" + std::to_string(closedPort());
    o.dataDir = dir;
    o.sharing = sharing;
    o.content = [] { return std::string("0123456789abcdef"); };
    o.firstRetry = 0.05;
    o.askTimeoutMs = 1000;
    return o;
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(WorldBoardClientTest, SharingOffSendsNothingAtAll) {
  FileWriter writer(log, FileWriter::Immediate{});
  auto o = options(false);
  o.writer = &writer;
  WorldBoardClient c(log, o);
  c.requestRun();
  c.requestBoard();
  c.requestReplay("0123456789abcdef0123456789abcdef");
  c.setPlayerName("Ada");
  c.runFinished("0123456789abcdef0123456789abcdef", "bytes", false);
  EXPECT_TRUE(c.waitSettled(2));
  EXPECT_EQ(c.requests(), 0u);
  EXPECT_EQ(c.bytesSent(), 0u);
  EXPECT_FALSE(fs::exists(dir / "identity.key"));  // not even a key is made
  EXPECT_FALSE(fs::exists(dir / "outbox"));
  EXPECT_EQ(c.board().state, WorldBoardView::State::failed);
  EXPECT_NE(c.board().line.find("Sharing is off"), std::string::npos);
}

TEST_F(WorldBoardClientTest, NoServerMakesAnOfflineRunWithOneLineSaying) {
  FileWriter writer(log, FileWriter::Immediate{});
  auto o = options(true);
  o.writer = &writer;
  WorldBoardClient c(log, o);
  c.requestRun();
  ASSERT_TRUE(eventually([&] { return c.runAnswered(); }));
  EXPECT_FALSE(c.takeTicket());
  c.runFinished("", "bytes", false);
  const WorldRunState st = c.lastRun();
  EXPECT_EQ(st.stage, WorldRunState::Stage::offline);
  EXPECT_NE(st.line.find("Offline run: on the local board only"), std::string::npos) << st.line;
  EXPECT_NE(st.line.find("not answering"), std::string::npos) << st.line;
  c.requestBoard();
  ASSERT_TRUE(eventually([&] { return c.board().state == WorldBoardView::State::failed; }));
  EXPECT_NE(c.board().line.find("is not answering"), std::string::npos) << c.board().line;
  // The key was made for the first signed request, on the disk for the owner alone.
  struct stat s {};
  ASSERT_EQ(::stat((dir / "identity.key").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_TRUE(log.contains("a new key for this player"));
}

TEST_F(WorldBoardClientTest, AFinishedRunWaitsInTheOutboxAcrossARestartUntilTheServerAnswers) {
  const std::string run = "00112233445566778899aabbccddeeff";
  {
    FileWriter writer(log, 0.0);
    auto o = options(true);
    o.writer = &writer;
    WorldBoardClient c(log, o);
    c.runFinished(run, "the replay's bytes", false);
    EXPECT_EQ(c.lastRun().stage, WorldRunState::Stage::sending);
    ASSERT_TRUE(eventually([&] { return c.lastRun().stage == WorldRunState::Stage::waiting; }));
    EXPECT_NE(c.lastRun().line.find("goes up later"), std::string::npos);
    EXPECT_EQ(c.outboxSize(), 1u);
    ASSERT_TRUE(eventually([&] { return c.requests() >= 3; }));  // tried again and again
  }
  std::ifstream in(dir / "outbox" / (run + ".svr"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "the replay's bytes");
  // The next start finds it; an id that is not one of ours is left alone.
  std::ofstream(dir / "outbox" / "not-a-run.svr") << "x";
  WorldBoardClient again(log, options(true));
  ASSERT_TRUE(eventually([&] { return again.outboxSize() == 1u; }));
  EXPECT_TRUE(log.contains("1 runs wait in the outbox"));
}

// The browser's form: no threads; the requests are turns after the game's frames, on its thread,
// and nothing moves between them. The outbox keeps its file across the retries, as with threads.
TEST_F(WorldBoardClientTest, WithoutThreadsTheRequestsRunInTheTurnsAfterEachFrame) {
  const auto background = sameThreadBackground();
  FileWriter writer(log, *background, 0.0);
  auto o = options(true);
  o.writer = &writer;
  o.background = background.get();
  WorldBoardClient c(log, o);
  c.requestRun();
  EXPECT_FALSE(c.runAnswered());
  EXPECT_EQ(c.requests(), 0u);  // nothing until the frame's turns
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      background->afterFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  frames(1);
  EXPECT_TRUE(c.runAnswered());
  EXPECT_FALSE(c.takeTicket());
  const std::string run = "00112233445566778899aabbccddeeff";
  c.runFinished(run, "the replay's bytes", false);
  for (int i = 0; i < 400 && c.lastRun().stage != WorldRunState::Stage::waiting; ++i) frames(1);
  EXPECT_EQ(c.lastRun().stage, WorldRunState::Stage::waiting) << c.lastRun().line;
  EXPECT_TRUE(fs::exists(dir / "outbox" / (run + ".svr")));
  const uint64_t tried = c.requests();
  frames(40);  // 0.2 s: the retries after 0.05 s, 0.1 s, ...
  EXPECT_GT(c.requests(), tried);
  EXPECT_EQ(c.outboxSize(), 1u);
}

TEST_F(WorldBoardClientTest, AutopilotRunsAreNeverSent) {
  WorldBoardClient c(log, options(true));
  c.runFinished("00112233445566778899aabbccddeeff", "bytes", true);
  EXPECT_EQ(c.lastRun().stage, WorldRunState::Stage::notSent);
  EXPECT_TRUE(c.waitSettled(1));
  EXPECT_EQ(c.requests(), 0u);
  EXPECT_FALSE(fs::exists(dir / "outbox"));
}

}  // namespace
}  // namespace sv
