/*
 * Turns a Replay into the bytes of a replay file and back, and gathers a run's input one frame at
 * a time. The bytes are a magic line, one line of JSON, a compact binary part with the input runs
 * and the periodic checks, and a CRC-32 over all that precedes it. Both halves of the binary part
 * hold differences from the entry before, so writer and reader must start from the same zeros and
 * go through it in the same order. The reader tests the size, magic and checksum before it parses
 * anything, and stops at the first error with a message.
 */
#include "platform/replay/replay_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/store/saved_file.h"

namespace sv {
namespace {

// The newline belongs to the magic: the JSON line starts right after it, and the reader looks for
// that line's end from there.
constexpr std::string_view kMagic = "SVREPLAY\n";
// The feed bits of "a", "d" and a tap of "space".
constexpr uint32_t kShortBits = 0x1003;

// Seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes 0xac 0x02;
// a value below 128 takes one byte.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Folds the sign into the lowest bit so that small negative differences stay short as varints: 0,
// -1, 1, -2 become 0, 1, 2, 3.
uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Always 16 digits, highest first, filled from the right; unhex64 refuses any other length.
std::string hex64(uint64_t v) {
  static const char* d = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
  return s;
}
// Takes lower-case digits only, as hex64 writes them. On failure v may hold part of the number, so
// the result must be checked before v is used.
bool unhex64(const std::string& s, uint64_t& v) {
  if (s.size() != 16) return false;
  v = 0;
  for (char c : s) {
    int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (x < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(x);
  }
  return true;
}

// Reads the binary part, never past its end.
struct Reader {
  std::string_view in;
  size_t pos = 0;
  // A value takes ten bytes at most. The tenth lands at shift 63, where a single bit is left, so
  // it may only be 0 or 1; more would be lost off the top.
  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos >= in.size()) return false;
      const auto b = static_cast<uint8_t>(in[pos++]);
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return shift < 63 || b <= 1;
    }
    return false;
  }
  bool u16(uint32_t& v) {
    // The sizes are unsigned: the difference would wrap to a huge number if pos were beyond the
    // end, so this counts on pos not having passed it.
    if (in.size() - pos < 2) return false;
    v = static_cast<uint8_t>(in[pos]) | static_cast<uint32_t>(static_cast<uint8_t>(in[pos + 1]))
                                            << 8;
    pos += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (in.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(in[pos++])) << (8 * i);
    return true;
  }
};

using nlohmann::json;

// Field readers for the JSON line: each names the field it could not use.
struct Fields {
  // The first error sticks: once it is set, field returns nullptr and get returns false at once.
  // So a caller can read a row of fields without looking at each result and test err at the end.
  std::string err;
  const json* field(const json& o, const char* name) {
    if (!err.empty()) return nullptr;
    auto it = o.find(name);
    if (it == o.end()) {
      err = std::string("no field '") + name + "'";
      return nullptr;
    }
    return &*it;
  }
  // Leaves out untouched unless the value has the right kind and fits T. A missing field is an
  // error too, so optional ones are looked up with find instead.
  template <class T>
  bool get(const json& o, const char* name, T& out) {
    const json* x = field(o, name);
    if (!x) return false;
    bool fits;
    if constexpr (std::is_same_v<T, bool>)
      fits = x->is_boolean();
    else if constexpr (std::is_same_v<T, std::string>)
      fits = x->is_string();
    else if constexpr (std::is_floating_point_v<T>)
      // In the range of the type it is kept in: 4.4e39 is a double but no float.
      fits = x->is_number() && std::isfinite(x->get<double>()) &&
             std::fabs(x->get<double>()) <= static_cast<double>(std::numeric_limits<T>::max());
    else if constexpr (std::is_unsigned_v<T>)
      fits = x->is_number_unsigned() || (x->is_number_integer() && x->get<int64_t>() >= 0);
    else
      fits = x->is_number_integer();
    // Without this test the conversion would cut the number silently: 4294967297 read into a
    // 32-bit int would come out as 1. For signed types a value stored as unsigned is compared as
    // unsigned, since a large one would turn negative as an int64_t.
    if (fits && std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Out of range for the field's type is as bad as the wrong kind.
      if constexpr (std::is_unsigned_v<T>)
        fits = x->get<uint64_t>() <= std::numeric_limits<T>::max();
      else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        fits = x->is_number_unsigned()
                   ? x->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                   : x->get<int64_t>() >= std::numeric_limits<T>::min() &&
                         x->get<int64_t>() <= std::numeric_limits<T>::max();
    }
    if (!fits) {
      err = std::string("field '") + name + "' is of the wrong kind or out of range";
      return false;
    }
    out = x->get<T>();
    return true;
  }
};

}  // namespace

// Called once per frame. Feeds 5, 5, 0 become the runs {5, 2} and {0, 1}. A full counter starts a
// new run with the same feed, so the run lengths always add up to what was added to frames;
// parseReplay demands that sum.
void Replay::addFrame(uint32_t feed) {
  if (!input.empty() && input.back().feed == feed && input.back().frames < UINT32_MAX)
    ++input.back().frames;
  else
    input.push_back({feed, 1});
  ++frames;
}

// The common reflected CRC-32, as zlib computes it: "123456789" gives 0xcbf43926 and empty input
// 0. The table is built on the first call.
uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::string encodeReplay(const Replay& r) {
  json start = {{"scene", r.start.scene},
                {"seed", r.start.seed},
                {"random",
                 {hex64(r.start.random[0]), hex64(r.start.random[1]), hex64(r.start.random[2]),
                  hex64(r.start.random[3])}},
                {"ship", r.start.ship},
                {"store", r.start.store},
                {"shared", r.start.shared},
                {"time", r.start.time},
                {"unscaledTime", r.start.unscaledTime},
                {"timeScale", r.start.timeScale},
                {"maxDeltaTime", r.start.maxDeltaTime},
                {"targetFrameRate", r.start.targetFrameRate},
                {"frame", r.start.frame},
                {"physicsPending", r.start.physicsPending},
                {"heldKeys", r.start.heldKeys}};
  // Written only when on, so that runs without it keep the bytes they always had.
  if (r.start.holdToFire) start["holdToFire"] = true;
  json buttons = json::array();
  // Positional: parseReplay checks and reads the four values in this same order.
  for (const ButtonInput& b : r.buttons) buttons.push_back({b.frame, b.name, b.nth, b.press});
  json head = {
      {"format", kReplayFormat}, {"version", r.version}, {"content", r.content}, {"dt", r.dt},
      {"period", r.period},      {"frames", r.frames},   {"score", r.score},     {"ended", r.ended},
      {"start", start},          {"buttons", buttons},   {"ads", r.adsReady}};
  if (!r.run.empty()) head["run"] = r.run;
  if (r.autopilot) head["autopilot"] = true;
  std::string out(kMagic);
  // dump() without an indent escapes newlines inside strings, so the one added below is the first
  // after the magic and marks the line's end. It throws if a string is not valid UTF-8.
  out += head.dump();
  out += '\n';
  // Input runs. Most change only "a", "d" or a tap of "space" and last a few frames: one byte
  // each (0, then the three bits that changed, then the length less one); any other run is
  // 0x80, its length and the bits that changed.
  putVarint(out, r.input.size());
  uint32_t last = 0;
  for (const InputRun& run : r.input) {
    // The bits that changed since the run before; the first run is compared with a feed of 0.
    const uint32_t diff = run.feed ^ last;
    // The short form needs a change, as the reader refuses a short byte with none; a first run
    // with feed 0 therefore takes the long form. Four bits hold the length less one, hence 1 to 16
    // frames. From feed 0 to 0x1001 for 3 frames gives 0x40 | 0x10 | 2 = 0x52; feed 0 for 300
    // frames at the start gives 0x80 0xac 0x02 0x00.
    if (diff != 0 && (diff & ~kShortBits) == 0 && run.frames <= 16) {
      out.push_back(
          static_cast<char>(((diff >> 12) & 1) << 6 | (diff & 3) << 4 | (run.frames - 1)));
    } else {
      out.push_back(static_cast<char>(0x80));
      putVarint(out, run.frames);
      putVarint(out, diff);
    }
    last = run.feed;
  }
  putVarint(out, r.checks.size());
  uint64_t lastFrame = 0;
  int64_t lastScore = 0;
  int64_t lastObjects = 0;
  for (const ReplayCheck& c : r.checks) {
    // Frames must rise from check to check, starting at 1 or later: the difference is unsigned,
    // and the reader refuses 0.
    putVarint(out, c.frame - lastFrame);
    putVarint(out, zigzag(c.score - lastScore));
    putVarint(out, zigzag(static_cast<int64_t>(c.objects) - lastObjects));
    // Only the low 16 bits are kept: 0x12345678 is read back as 0x5678, so whoever compares it
    // must cut the other side alike.
    out.push_back(static_cast<char>(c.shared & 0xff));
    out.push_back(static_cast<char>((c.shared >> 8) & 0xff));
    putU32(out, c.places);
    lastFrame = c.frame;
    lastScore = c.score;
    lastObjects = c.objects;
  }
  // The checksum is worked out before its own four bytes are appended, so it covers everything
  // from the magic on.
  putU32(out, crc32(out));
  return out;
}

ReplayParse parseReplay(std::string_view bytes) {
  ReplayParse res;
  auto fail = [&](std::string why) {
    res.error = std::move(why);
    return res;
  };
  if (bytes.size() > kReplayMaxBytes)
    return fail("too large for a replay (" + std::to_string(bytes.size()) + " bytes, at most " +
                std::to_string(kReplayMaxBytes) + ")");
  if (bytes.substr(0, kMagic.size()) != kMagic) return fail("not a replay file");
  // Room for the checksum, so that size() - 4 below cannot wrap.
  if (bytes.size() < kMagic.size() + 4) return fail("cut short");
  const size_t lineEnd = bytes.find('\n', kMagic.size());
  if (lineEnd == std::string_view::npos || lineEnd + 4 > bytes.size()) return fail("cut short");
  uint32_t stored = 0;
  {
    Reader tail{bytes, bytes.size() - 4};
    tail.u32(stored);
  }
  // Tested ahead of the JSON so that a damaged file is reported as damaged, not as some odd field
  // error.
  if (stored != crc32(bytes.substr(0, bytes.size() - 4)))
    return fail("damaged or cut short (its checksum does not match)");

  json head;
  std::string why;
  if (!parseJsonText(bytes.substr(kMagic.size(), lineEnd - kMagic.size()), head, why))
    return fail("the description line is not valid JSON: " + why);
  if (!head.is_object()) return fail("the description line is not a JSON object");
  Fields f;
  int format = 0;
  // Read before the other fields: a file of another format should be told apart by its number, not
  // by a field it happens to lack.
  if (!f.get(head, "format", format)) return fail(f.err);
  if (format != kReplayFormat)
    return fail("format " + std::to_string(format) + "; this game reads format " +
                std::to_string(kReplayFormat));
  Replay r;
  json::array_t random, buttons, ads;
  const json* start = nullptr;
  std::string rnd[4];
  f.get(head, "version", r.version);
  f.get(head, "content", r.content);
  f.get(head, "dt", r.dt);
  f.get(head, "period", r.period);
  f.get(head, "frames", r.frames);
  f.get(head, "score", r.score);
  f.get(head, "ended", r.ended);
  // field returns a value only while err is empty, so this cannot overwrite an earlier message.
  if (const json* b = f.field(head, "buttons"); b && !b->is_array())
    f.err = "'buttons' is not a list";
  if (const json* a = f.field(head, "ads"); a && !a->is_array()) f.err = "'ads' is not a list";
  if (!f.err.empty()) return fail(f.err);
  // The board's two fields are optional: a run of this machine alone has neither.
  if (auto it = head.find("run"); it != head.end()) {
    if (!it->is_string()) return fail("field 'run' is not a text");
    r.run = it->get<std::string>();
  }
  if (auto it = head.find("autopilot"); it != head.end()) {
    if (!it->is_boolean()) return fail("field 'autopilot' is not true or false");
    r.autopilot = it->get<bool>();
  }
  if (!(r.dt > 0 && r.dt <= 1)) return fail("field 'dt' is not a frame time");
  if (r.period == 0) return fail("field 'period' is 0");
  // This cap also bounds the memory reserved below, since neither the runs nor the checks may
  // outnumber the frames.
  if (r.frames > kReplayMaxFrames)
    return fail("longer than any run (" + std::to_string(r.frames) + " frames)");
  start = f.field(head, "start");
  // err is empty before this lookup, so it says which case this is: set when the field is missing,
  // still empty when it is there but no object.
  if (!start || !start->is_object())
    return fail(f.err.empty() ? "'start' is not an object" : f.err);
  ReplayStart& s = r.start;
  f.get(*start, "scene", s.scene);
  f.get(*start, "seed", s.seed);
  f.get(*start, "ship", s.ship);
  f.get(*start, "time", s.time);
  f.get(*start, "unscaledTime", s.unscaledTime);
  f.get(*start, "timeScale", s.timeScale);
  f.get(*start, "maxDeltaTime", s.maxDeltaTime);
  f.get(*start, "targetFrameRate", s.targetFrameRate);
  f.get(*start, "frame", s.frame);
  f.get(*start, "physicsPending", s.physicsPending);
  f.get(*start, "heldKeys", s.heldKeys);
  if (auto it = start->find("holdToFire"); it != start->end()) {
    if (!it->is_boolean()) return fail("start: field 'holdToFire' is not true or false");
    s.holdToFire = it->get<bool>();
  }
  const json* rj = f.field(*start, "random");
  const json* st = f.field(*start, "store");
  const json* sh = f.field(*start, "shared");
  // Must come before the three pointers are used: each is nullptr if its field is missing or an
  // earlier one failed.
  if (!f.err.empty()) return fail("start: " + f.err);
  if (!rj->is_array() || rj->size() != 4) return fail("start: 'random' is not four numbers");
  for (size_t i = 0; i < 4; ++i)
    if (!(*rj)[i].is_string() || !unhex64((*rj)[i].get<std::string>(), s.random[i]))
      return fail("start: 'random' is not four numbers");
  if (!st->is_object()) return fail("start: 'store' is not an object");
  for (auto& [k, v] : st->items()) {
    if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
      return fail("start: store value '" + k + "' is not a whole number");
    s.store[k] = v.get<int>();
  }
  if (!sh->is_object()) return fail("start: 'shared' is not an object");
  // From here on sh points at a value that has been moved from and must not be read; only the
  // buttons and ads are still taken from head.
  s.shared = std::move(head["start"]["shared"]);  // moved, not copied level by level

  for (const json& b : head["buttons"]) {
    if (!b.is_array() || b.size() != 4 || !b[0].is_number_unsigned() || !b[1].is_string() ||
        !b[2].is_number_unsigned() || !b[3].is_boolean() || b[2].get<uint64_t>() > UINT32_MAX)
      return fail("a button entry is not [frame, name, nth, press]");
    ButtonInput bi{b[0].get<uint64_t>(), b[1].get<std::string>(),
                   static_cast<uint32_t>(b[2].get<uint64_t>()), b[3].get<bool>()};
    // Frames count from 1 up to and including r.frames.
    if (bi.frame == 0 || bi.frame > r.frames)
      return fail("a button entry's frame " + std::to_string(bi.frame) + " is outside the run");
    // Equal frames are allowed: several presses in one frame keep their order in the file.
    if (!r.buttons.empty() && bi.frame < r.buttons.back().frame)
      return fail("the button entries are out of order");
    r.buttons.push_back(std::move(bi));
  }
  for (const json& a : head["ads"]) {
    if (!a.is_boolean()) return fail("an ad answer is not true or false");
    r.adsReady.push_back(a.get<bool>());
  }

  // The binary part, between the line and the checksum.
  Reader in{bytes.substr(0, bytes.size() - 4), lineEnd + 1};
  uint64_t n = 0;
  if (!in.varint(n)) return fail("cut short in the input");
  // Each run covers at least one frame, so a larger count cannot be right; it is refused before
  // anything is reserved for it.
  if (n > r.frames) return fail("more input runs than frames");
  r.input.reserve(static_cast<size_t>(n));
  uint64_t total = 0;
  uint32_t last = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t len = 0, diff = 0;
    if (in.pos >= in.in.size()) return fail("cut short in the input");
    const auto lead = static_cast<uint8_t>(in.in[in.pos++]);
    if (lead & 0x80) {
      if (lead != 0x80) return fail("bad input run");
      if (!in.varint(len) || !in.varint(diff)) return fail("cut short in the input");
    } else {
      // Undoes the short form: 0x52 gives 2 + 1 = 3 frames and the changed bits 0x1000 | 1 =
      // 0x1001.
      len = (lead & 15) + 1u;
      diff = ((lead >> 6) & 1u) << 12 | ((lead >> 4) & 3u);
      if (diff == 0) return fail("bad input run");
    }
    // Both are kept in 32 bits, and the casts below would drop anything higher.
    if (len == 0 || len > UINT32_MAX || diff > UINT32_MAX) return fail("bad input run");
    last ^= static_cast<uint32_t>(diff);
    r.input.push_back({last, static_cast<uint32_t>(len)});
    total += len;
    // Already too long: the test after the loop reports it, and total cannot grow until it wraps.
    if (total > r.frames) break;
  }
  if (total != r.frames)
    return fail("the input covers " + std::to_string(total) + " frames, the run " +
                std::to_string(r.frames));
  if (!in.varint(n)) return fail("cut short in the checks");
  if (n > r.frames) return fail("more checks than frames");
  r.checks.reserve(static_cast<size_t>(n));
  uint64_t frame = 0;
  int64_t score = 0, objects = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t df = 0, ds = 0, dobj = 0;
    uint32_t shared = 0;
    ReplayCheck c;
    if (!in.varint(df) || !in.varint(ds) || !in.varint(dobj) || !in.u16(shared) ||
        !in.u32(c.places))
      return fail("cut short in the checks");
    c.shared = shared;
    // frame never exceeds r.frames, so the subtraction cannot wrap, whereas frame + df could for a
    // huge df. With 100 frames and the last check at 90, a step of 10 passes and 11 fails.
    if (df == 0 || df > r.frames - frame) return fail("a check lies outside the run");
    frame += df;
    score += unzigzag(ds);
    objects += unzigzag(dobj);
    // The running count must be a valid uint32_t after each check, not just at the end, as it is
    // stored in one every time.
    if (objects < 0 || objects > UINT32_MAX) return fail("bad check");
    c.frame = frame;
    c.score = score;
    c.objects = static_cast<uint32_t>(objects);
    r.checks.push_back(c);
  }
  // The checks must end exactly where the checksum begins.
  if (in.pos != in.in.size()) return fail("unexpected bytes after the checks");
  // Reached only when every test has passed; a failed parse returns its message without the
  // half-read run.
  res.replay = std::move(r);
  return res;
}

}  // namespace sv
