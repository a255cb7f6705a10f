#include "frontend/name_entry.h"

#include <cstring>

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"
#include "platform/settings/settings.h"

namespace sv {
namespace {

constexpr Color kTitle{1, 0.88f, 0.44f, 1}, kValue{1, 1, 1, 1}, kDim{0.6f, 0.63f, 0.8f, 1};
constexpr Color kSelection{0.22f, 0.36f, 0.86f, 0.95f};
constexpr float kNameSize = 0.6f;
// The font is monospaced: each character is two thirds of its height wide.
constexpr float kCharWidth = kNameSize * 6 / 9;
// A fire button still held or hammered when the run ended is not the start of a name: a space
// this soon after the entry opens neither types nor confirms.
constexpr double kSpaceGuardSeconds = 0.3;

// Splits UTF-8 into characters; bytes that start no valid character are dropped, and so are
// control characters.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (!ok) {
      ++i;
      continue;
    }
    if (!(n == 1 && (b < 0x20 || b == 0x7f))) out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

bool openNameEntry(Game& g) {
  if (g.findByName("NameEntry")) return false;
  LoadError err;
  TemplateRef t = g.content() ? g.content()->templ("prf_NameEntry", err) : nullptr;
  if (!t) {
    g.log().line("name entry: " + (err.message.empty() ? std::string("no template") : err.message));
    return false;
  }
  return g.instantiate(t, t->root.position) != nullptr;
}

std::string NameEntry::name() const {
  std::string s;
  for (const std::string& c : chars_) s += c;
  return s;
}

Object& NameEntry::makeText(const std::string& name, Vec3 at, float size, Color c) {
  Object& o = game().createObject(name);
  o.setParent(&object());
  o.localPosition = at;
  Text t;
  t.size = size;
  t.color = c;
  o.text = t;
  return o;
}

void NameEntry::start() {
  object().name = "NameEntry";
  prefilled_ = game().settings().playerName;
  if (prefilled_.empty())
    prefilled_ = cleanPlayerName(game().services().contentSettings.playerName);
  chars_ = characters(prefilled_);
  cursor_ = static_cast<int>(chars_.size());
  openedAt_ = game().time().unscaledTime;
  game().log().line("name entry: open, \"" + prefilled_ + "\" selected");
  build();
  refresh();
}

void NameEntry::build() {
  // A shade that takes every tap and every key beside the panel, so the game-over panel's
  // buttons wait until the name is in.
  Object& shade = game().createObject("NameEntryShade");
  shade.setParent(&object());
  shade.localScale = {92, 44, 1};  // drawn a little past the screen's edges
  Sprite s;
  s.picture = Picture::named("white");
  s.color = {0.02f, 0.01f, 0.08f, 0.7f};
  shade.sprite = s;
  Button sb;
  sb.size = {1, 1};  // taps land on all of it, and it covers a button still sliding in
  shade.button = sb;

  // Its own framed panel, larger than the game-over panel under it and solid inside its frame,
  // so nothing of that one shows through.
  Object& back = game().createObject("NameEntryBack");
  back.setParent(&object());
  back.localPosition = {0, 0, 0.5f};
  back.localScale = {56, 31, 1};
  s.color = {0.08f, 0.08f, 0.16f, 1};
  back.sprite = s;
  Object& frame = game().createObject("NameEntryFrame");
  frame.setParent(&object());
  frame.localPosition = {0, 0, 0.6f};
  frame.localScale = {1.45f, 1.6f, 1};
  Sprite f;
  f.picture = Picture::named("panel");
  frame.sprite = f;

  makeText("NameEntryTitle", {0, 2.1f, 1}, 0.6f, kTitle).text->text = "NEW HIGH SCORE";
  makeText("NameEntryScore", {0, 1.25f, 1}, 0.36f, kValue).text->text =
      "SCORE " + std::to_string(shared(game()).UI_TextManager.presScre);
  makeText("NameEntryAsk", {0, 0.5f, 1}, 0.3f, kDim).text->text = "YOUR NAME FOR THE BOARD";
  // The prefilled name is shown selected, as in a text field: typing replaces it.
  Object& sel = game().createObject("NameEntrySelection");
  sel.setParent(&object());
  sel.localPosition = {0, -0.35f, 0.8f};
  Sprite ss;
  ss.picture = Picture::named("white");
  ss.color = kSelection;
  sel.sprite = ss;
  selection_ = &sel;
  nameText_ = &makeText("NameEntryName", {0, -0.35f, 1}, kNameSize, kValue);
  makeText("NameEntryKeys", {0, -1.5f, 1}, 0.26f, kDim).text->text =
      "TYPE A NAME   RETURN CONFIRMS   ESCAPE KEEPS IT AS IT WAS";
  makeText("NameEntryPad", {0, -2.1f, 1}, 0.26f, kDim).text->text =
      "GAMEPAD: UP AND DOWN PICK A LETTER   LEFT AND RIGHT MOVE   A CONFIRMS";
  // The world board refused the name: the player hears why here, where a new one is typed.
  if (WorldBoard* w = game().services().world.get(); w && !w->nameProblem().empty()) {
    Object& why = makeText("NameEntryWorld", {0, 2.8f, 1}, 0.26f, Color{1, 0.55f, 0.5f, 1});
    why.tag = tags::WorldBoard;
    why.text->text = w->nameProblem();
  }
}

void NameEntry::refresh() {
  Object* t = nameText_.get();
  if (!t) return;
  // The cursor: the letter under it in brackets, or a line where the next one goes.
  std::string shown;
  for (size_t i = 0; i < chars_.size(); ++i) {
    const bool at = static_cast<int>(i) == cursor_ && !untouched_;
    shown += at ? "[" + chars_[i] + "]" : chars_[i];
  }
  if (cursor_ == static_cast<int>(chars_.size()) && cursor_ < kMaxPlayerNameChars) shown += "_";
  t->text->text = shown;
  t->text->color = kValue;
  if (Object* sel = selection_.get()) {
    const float w = static_cast<float>(chars_.size()) * kCharWidth;
    sel->setActive(untouched_ && !chars_.empty());
    // The white picture is a quarter of a world unit across.
    sel->localScale = {(w + 0.25f) * 4, kNameSize * 1.3f * 4, 1};
    // The text is centred with the cursor line after it when there is room.
    const bool line = cursor_ == static_cast<int>(chars_.size()) && cursor_ < kMaxPlayerNameChars;
    sel->localPosition.x = line ? -kCharWidth / 2 : 0;
  }
}

void NameEntry::type(const std::string& utf8) {
  // Typing over the prefilled name replaces it, as over a selected field.
  if (untouched_) {
    chars_.clear();
    cursor_ = 0;
    untouched_ = false;
  }
  for (std::string& c : characters(utf8)) {
    if (static_cast<int>(chars_.size()) >= kMaxPlayerNameChars) break;
    if (c == " " && cursor_ == 0) continue;  // a name starts with what is not a space
    chars_.insert(chars_.begin() + cursor_, std::move(c));
    ++cursor_;
  }
}

void NameEntry::pick(int step) {
  untouched_ = false;
  const std::string letters = kPickable;
  const int n = static_cast<int>(letters.size());
  if (cursor_ == static_cast<int>(chars_.size())) {
    if (cursor_ >= kMaxPlayerNameChars) return;
    chars_.emplace_back(1, step > 0 ? 'A' : letters.back());
    return;
  }
  std::string& c = chars_[static_cast<size_t>(cursor_)];
  const size_t at = c.size() == 1
                        ? letters.find(c[0] >= 'a' && c[0] <= 'z' ? char(c[0] - 32) : c[0])
                        : std::string::npos;
  const int next = at == std::string::npos ? (step > 0 ? 1 : n - 1)
                                           : ((static_cast<int>(at) + step) % n + n) % n;
  c = std::string(1, letters[static_cast<size_t>(next)]);
}

void NameEntry::finish(bool keep) {
  if (closed_) return;
  closed_ = true;
  std::string chosen = keep ? prefilled_ : cleanPlayerName(name());
  if (chosen.empty()) chosen = prefilled_;
  auto& board = game().services().leaderboard;
  if (board) {
    if (chosen != prefilled_) board->renameLastReport(chosen);
    board->setPlayerName(chosen);
  }
  if (WorldBoard* w = game().services().world.get()) w->setPlayerName(chosen);
  if (game().settings().playerName != chosen) {
    game().settings().playerName = chosen;
    game().settingsChanged();
  }
  game().log().line("name entry: the board entry goes under \"" + chosen + "\"");
  game().saveNow();
  game().destroy(object());
}

void NameEntry::update() {
  if (closed_) return;
  Input& in = game().input();
  auto take = [&](std::string_view n) {
    if (!in.pressed(n)) return false;
    in.consume(n);
    return true;
  };
  std::string typed = in.typedText();
  const bool guard = game().time().unscaledTime - openedAt_ < kSpaceGuardSeconds;
  if (guard) {
    std::erase(typed, ' ');
    in.consume(gameKeys::Space);
  }
  // A key that typed something is typing, whatever it is also bound to ("e" is a back key, and
  // fire may be moved to a letter): only the Escape key itself, or a key or button that typed
  // nothing, leaves or confirms.
  const bool typing = !typed.empty();
  if (take(gameKeys::Escape) && (!typing || in.physicalPressed() == "escape")) return finish(true);
  // Return, or the gamepad's A (a fire that typed nothing: a typed space is part of the name).
  if (take(gameKeys::Return) || (in.pressed(gameKeys::Space) && !typing)) {
    in.consume(gameKeys::Space);
    return finish(false);
  }
  bool changed = false;
  if (!typed.empty()) {
    type(typed);
    changed = true;
  }
  if (take(gameKeys::Backspace)) {
    if (untouched_) {
      chars_.clear();
      cursor_ = 0;
      untouched_ = false;
    } else if (cursor_ > 0) {
      chars_.erase(chars_.begin() + cursor_ - 1);
      --cursor_;
    }
    changed = true;
  }
  if (take(gameKeys::Up)) pick(1), changed = true;
  if (take(gameKeys::Down)) pick(-1), changed = true;
  if (take(gameKeys::Left)) {
    untouched_ = false;
    if (cursor_ > 0) --cursor_;
    changed = true;
  }
  if (take(gameKeys::Right)) {
    untouched_ = false;
    const int last = std::min(static_cast<int>(chars_.size()), kMaxPlayerNameChars - 1);
    if (cursor_ < last) ++cursor_;
    changed = true;
  }
  // Nothing typed here reaches the game beneath.
  for (std::string_view n : {gameKeys::Space, gameKeys::A, gameKeys::D, gameKeys::P, gameKeys::E})
    if (in.held(n)) in.consume(n);
  if (changed) refresh();
}

}  // namespace sv
