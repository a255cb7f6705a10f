// The replay file: what is written reads back the same, and anything else (cut short, damaged,
// garbage, another format, too large, inconsistent) is refused with a message, never read.
#include "platform/replay/replay_file.h"

#include <gtest/gtest.h>

#include <string>

namespace sv {
namespace {

Replay sample() {
  Replay r;
  r.version = "1.2.3";
  r.content = "0123456789abcdef";
  r.start.scene = "Stage2";
  r.start.seed = 7;
  r.start.random = {1, 2, 0xffffffffffffffffull, 4};
  r.start.ship = 3;
  r.start.store = {{"TopScore", 2500}, {"ShipSlec", 3}};
  r.start.shared = {{"UI_TextManager", {{"presScre", 120}}}};
  r.start.time = 12.5;
  r.start.frame = 750;
  r.start.physicsPending = 0.004f;
  r.start.heldKeys = 5;
  // Short runs of the usual keys, a long idle run, and feeds that need the long form.
  for (uint32_t f : {1u, 1u, 0u, 0x1000u, 2u, 2u, 2u}) r.addFrame(f);
  for (int i = 0; i < 500; ++i) r.addFrame(0);
  r.addFrame(0xc0000000u | (1u << 24));
  r.addFrame(1u << 19);
  r.buttons = {{3, "BtnFire", 0, true}, {4, "BtnFire", 0, false}, {400, "PauseBtn", 1, true}};
  r.adsReady = {true, false};
  r.checks = {{60, 10, 50, 0xbeef, 0xdeadbeef}, {120, 5, 48, 1, 2}, {509, 300, 60, 3, 4}};
  r.score = 300;
  r.ended = "game over";
  r.run = "7f3a0c1d2e3f405162738495a6b7c8d9";
  r.autopilot = true;
  return r;
}

// Appends the CRC-32 of the whole body, lowest byte first: 0x11223344 goes out as 44 33 22 11. A
// made-up file gets past the checksum this way, so that the refusal comes from the check a case
// aims at.
std::string withCrc(std::string body) {
  const uint32_t c = crc32(body);
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((c >> (8 * i)) & 0xff));
  return body;
}

// The file with its description line changed by `edit`, checksum made good again.
std::string editedHead(const std::string& file, const std::function<void(nlohmann::json&)>& edit) {
  // `a` is the start of the second line and `b` the newline that ends it. The file must hold both
  // newlines, as an encoded replay does.
  const size_t a = file.find('\n') + 1, b = file.find('\n', a);
  auto head = nlohmann::json::parse(file.substr(a, b - a));
  edit(head);
  // The tail starts at `b`, so it keeps the newline, and it stops 4 bytes before the end, so the
  // old checksum is dropped before a new one is added.
  std::string out = file.substr(0, a) + head.dump() + file.substr(b, file.size() - 4 - b);
  return withCrc(out);
}

// The file with start.shared replaced by a list nested `levels` deep.
std::string withDeepShared(const std::string& file, size_t levels) {
  const size_t a = file.find('\n') + 1, b = file.find('\n', a);
  std::string head = file.substr(a, b - a);
  const size_t at = head.find("\"shared\":") + 9;
  const size_t end = head.find("},\"time\"", at) + 1;
  head = head.substr(0, at) + "{\"x\":" + std::string(levels, '[') + std::string(levels, ']') +
         "}" + head.substr(end);
  return withCrc(file.substr(0, a) + head + file.substr(b, file.size() - 4 - b));
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  const Replay r = sample();
  EXPECT_EQ(r.frames, 509u);
  const std::string bytes = encodeReplay(r);
  ReplayParse p = parseReplay(bytes);
  // Ends the test on a failure, since the next lines dereference the result.
  ASSERT_TRUE(p.replay) << p.error;
  EXPECT_EQ(*p.replay, r);
  // Encoding the parsed replay again must give the same bytes, so the format has one spelling for
  // this run.
  EXPECT_EQ(encodeReplay(*p.replay), bytes);
}

// A run of this machine alone writes neither of the board's fields, and files without them
// (all those written before the board) read as such a run.
TEST(ReplayFile, BoardFieldsAreWrittenOnlyWhenSet) {
  Replay r = sample();
  r.run.clear();
  r.autopilot = false;
  const std::string bytes = encodeReplay(r);
  const size_t a = bytes.find('\n') + 1;
  const auto head = nlohmann::json::parse(bytes.substr(a, bytes.find('\n', a) - a));
  EXPECT_FALSE(head.contains("run"));
  EXPECT_FALSE(head.contains("autopilot"));
  ReplayParse p = parseReplay(bytes);
  ASSERT_TRUE(p.replay) << p.error;
  EXPECT_EQ(*p.replay, r);
}

TEST(ReplayFile, EveryFlippedByteIsRefused) {
  const std::string good = encodeReplay(sample());
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // The XOR turns over a single bit, which a CRC-32 always detects. The loop reaches the magic
    // line, the description, the body and the checksum itself.
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    ReplayParse p = parseReplay(bad);
    EXPECT_FALSE(p.replay) << "byte " << i;
    EXPECT_FALSE(p.error.empty());
  }
}

TEST(ReplayFile, BadFilesAreRefusedSayingWhy) {
  const std::string good = encodeReplay(sample());
  const size_t line = good.find('\n', 9);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"empty", "", "not a replay file"},
      {"garbage", "\x89PNG\r\n\x1a\nsomething else entirely", "not a replay file"},
      {"magic only", "SVREPLAY\n", "cut short"},
      {"cut in the line", good.substr(0, line - 10), "cut short"},
      {"cut in the body", good.substr(0, line + 20), "checksum"},
      {"last byte gone", good.substr(0, good.size() - 1), "checksum"},
      {"too large", std::string(kReplayMaxBytes + 1, 'x'), "too large"},
      {"line not JSON", withCrc("SVREPLAY\n{not json\n"), "not valid JSON: line 1, column 3"},
      {"another format", editedHead(good, [](auto& h) { h["format"] = 2; }),
       "format 2; this game reads format 1"},
      {"a field missing", editedHead(good, [](auto& h) { h.erase("version"); }),
       "no field 'version'"},
      {"a field of the wrong kind", editedHead(good, [](auto& h) { h["frames"] = "many"; }),
       "field 'frames'"},
      {"negative frames", editedHead(good, [](auto& h) { h["frames"] = -1; }), "field 'frames'"},
      {"more frames than input", editedHead(good, [](auto& h) { h["frames"] = 600; }),
       "the input covers 509 frames, the run 600"},
      {"fewer frames than input", editedHead(good, [](auto& h) { h["frames"] = 450; }),
       "the input covers"},
      {"endless", editedHead(good, [](auto& h) { h["frames"] = kReplayMaxFrames + 1; }),
       "longer than any run"},
      {"no frame time", editedHead(good, [](auto& h) { h["dt"] = 0; }), "'dt'"},
      {"bad random state", editedHead(good, [](auto& h) { h["start"]["random"][1] = "xyz"; }),
       "'random'"},
      {"a button outside the run", editedHead(good, [](auto& h) { h["buttons"][0][0] = 9999; }),
       "outside the run"},
      {"a button of the wrong shape", editedHead(good, [](auto& h) { h["buttons"][1] = 5; }),
       "button entry"},
      {"a store value not a number",
       editedHead(good, [](auto& h) { h["start"]["store"]["TopScore"] = "lots"; }),
       "store value 'TopScore'"},
      {"a run id not a text", editedHead(good, [](auto& h) { h["run"] = 7; }), "field 'run'"},
      {"autopilot not a flag", editedHead(good, [](auto& h) { h["autopilot"] = "yes"; }),
       "field 'autopilot'"},
      {"bytes after the end", withCrc(good.substr(0, good.size() - 4) + "xx"), "unexpected bytes"},
      // A double, but no float: the field would turn to infinity and the file written back
      // from it be refused.
      {"a float out of its range",
       editedHead(good, [](auto& h) { h["start"]["physicsPending"] = 4.4e39; }),
       "field 'physicsPending'"},
      {"a key given twice", withCrc("SVREPLAY\n{\"format\": 1, \"format\": 1}\n"),
       "line 1, column 15: the key \"format\" is given twice"},
      // Refused as it is read, so nothing copies or writes it level by level.
      {"shared state nested 150,000 levels deep", withDeepShared(good, 150'000),
       "nested more than 64 levels deep"},
  };
  for (const Case& c : cases) {
    ReplayParse p = parseReplay(c.bytes);
    EXPECT_FALSE(p.replay) << c.what;
    EXPECT_NE(p.error.find(c.says), std::string::npos) << c.what << ": " << p.error;
  }
}

}  // namespace
}  // namespace sv
