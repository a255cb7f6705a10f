/*
 * Builds the settings panel from text and button objects at run time and turns key presses and
 * taps into changes of the player's settings. start() fixes the row layout and build() makes the
 * cells once; after that refresh() rewrites their texts and colours from the settings and the
 * panel's own state. Keys arrive through update() and taps through Clicked(), and outside a
 * binding both lead to act(), which changes a setting, closes the panel or starts waiting for a
 * key. While binding_ is set, update() moves no focus and hands a fitting press to
 * finishBinding().
 */
#include "frontend/settings_menu.h"

#include <algorithm>
#include <cctype>

#include "core/shared_state.h"
#include "core/tags.h"
#include "frontend/world_board.h"
#include "platform/game.h"

namespace sv {
namespace {

constexpr float kTop = 3.1f, kStep = 0.6f, kZ = 1;
constexpr float kLabelX = -6.9f;
// The middle column also places the single cell of the volume, switch and sharing rows.
constexpr std::array<float, 3> kKeyColumns{0.4f, 2.9f, 5.4f};
constexpr Color kLabel{0.75f, 0.78f, 1, 1}, kValue{1, 1, 1, 1}, kFocus{1, 0.88f, 0.44f, 1};
constexpr Color kDim{0.55f, 0.58f, 0.75f, 1};
// Row numbers double as indexes into labels_, cells_ and, below kFirstAction, kNames, so a new row
// has to be added in all of them together.
constexpr int kMusic = 0, kEffects = 1, kFullscreen = 2, kCalm = 3, kHold = 4, kFirstAction = 5,
              kLastAction = 9;
constexpr float kHeadRoom = 0.35f;  // the controls sit lower, under their column heads

// Where a row sits: the controls (and what follows them) below their heads, the bottom buttons
// a little apart.
float rowY(int row, int bottom) {
  // Row 5, the first control, lands at 3.1 - 3.0 - 0.35 = -0.25. With a sharing row the bottom is
  // row 11, at 3.1 - 6.6 - 0.35 - 0.1 = -3.95.
  float y = kTop - kStep * static_cast<float>(row);
  if (row >= kFirstAction) y -= kHeadRoom;
  if (row == bottom) y -= 0.1f;
  return y;
}

std::string upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Holds for rows 5 to 9 only, which become action values 0 to 4; the rows therefore follow the
// order of the Action values.
Action actionOfRow(int row) { return static_cast<Action>(row - kFirstAction); }

}  // namespace

std::string SettingsMenu::shareHost() {
  return upper(game().services().world ? game().services().world->host() : std::string());
}

namespace {}  // namespace

void OpenSettings::Open() {
  // The name checked here is the one SettingsMenu::start() gives its object, so a second press
  // while the panel is up opens nothing.
  if (!prf_Settings || game().findByName("SettingsPanel")) return;
  if (SFX_Click) game().instantiate(SFX_Click, SFX_Click->root.position);
  game().instantiate(prf_Settings, prf_Settings->root.position);
}

// update() keeps col_ below this count, so the focus can't rest on a cell that was never made.
int SettingsMenu::columns(int row) const {
  if (row >= kFirstAction && row <= kLastAction) return 3;
  return row == bottom_ ? 2 : 1;
}

Object& SettingsMenu::makeText(const std::string& name, Vec3 at, float size, Align align, Color c) {
  Object& o = game().createObject(name);
  o.tag = tags::Settings;
  o.setParent(&object());
  o.localPosition = at;
  Text t;
  t.size = size;
  t.align = align;
  t.color = c;
  o.text = t;
  return o;
}

Object& SettingsMenu::makeCell(int row, int col, Vec3 at, Vec2 size) {
  Object& o = makeText("SettingsCell_" + std::to_string(row) + "_" + std::to_string(col), at, 0.34f,
                       Align::Center, kValue);
  Button b;
  b.size = size;
  b.focusable = false;  // the panel keeps its own focus
  // The press is bound by the object's name, which is why start() renames the object before it
  // calls build().
  b.onPress = {Binding{object().name, "Clicked"}};
  o.button = b;
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = {ObjRef(&o), ObjRef(&o)};
  return o;
}

void SettingsMenu::start() {
  object().name = "SettingsPanel";
  if (game().services().world) {
    // The sharing row takes the place right after the controls and pushes the bottom buttons from
    // row 10 to row 11. Both numbers must be settled before build(), which lays out by them.
    share_ = kLastAction + 1;
    bottom_ = share_ + 1;
  }
  build();
  refresh();
}

void SettingsMenu::build() {
  // A shade that takes every tap beside the panel, so nothing under it reacts.
  object().tag = tags::Settings;
  Object& shade = game().createObject("SettingsShade");
  shade.tag = tags::Settings;
  shade.setParent(&object());
  shade.localPosition = {0, 0, 0};
  shade.localScale = {92, 44, 1};
  Sprite s;
  s.picture = Picture::named("white");
  s.color = {0.02f, 0.01f, 0.08f, 0.85f};
  shade.sprite = s;
  Button sb;
  sb.size = {0.25f, 0.25f};
  shade.button = sb;

  Object& panel = game().createObject("SettingsBack");
  panel.tag = tags::Settings;
  panel.setParent(&object());
  panel.localPosition = {0, -0.2f, 0.5f};
  panel.localScale = {62, 37.5f, 1};
  // The same white picture serves the shade, the back and the focus bar; only the tint changes
  // between them.
  s.color = {0.08f, 0.07f, 0.22f, 0.97f};
  panel.sprite = s;

  Object& bar = game().createObject("SettingsFocus");
  bar.tag = tags::Settings;
  bar.setParent(&object());
  bar.localScale = {58, 2.3f, 1};
  s.color = {1, 0.88f, 0.44f, 0.16f};
  bar.sprite = s;
  // The bar gets no position here; refresh() moves it to the focused row.
  focusBar_ = &bar;

  makeText("SettingsTitle", {0, 4.0f, kZ}, 0.6f, Align::Center, kFocus).text->text = "SETTINGS";
  static constexpr std::array<const char*, 5> kNames{"MUSIC VOLUME", "EFFECTS VOLUME", "FULLSCREEN",
                                                     "REDUCE FLASHING AND SHAKE", "HOLD TO FIRE"};
  // The bottom row is left out because its buttons carry their own words; its entry in labels_
  // stays empty and refresh() skips it.
  for (int r = 0; r < bottom_; ++r) {
    const float y = rowY(r, bottom_);
    Object& l = makeText("SettingsLabel_" + std::to_string(r), {kLabelX, y, kZ}, 0.34f, Align::Left,
                         kLabel);
    l.text->text = r < kFirstAction ? kNames[static_cast<size_t>(r)]
                   : r == share_    ? "SHARE RUNS ON THE WORLD BOARD"
                                    : std::string(actionInfo(actionOfRow(r)).label);
    labels_[static_cast<size_t>(r)] = &l;
    if (r < kFirstAction || r == share_) {
      makeCell(r, 0, {kKeyColumns[1], y, kZ}, {4.6f, 0.6f});
    } else {
      for (int c = 0; c < 3; ++c)
        makeCell(r, c, {kKeyColumns[static_cast<size_t>(c)], y, kZ}, {2.3f, 0.6f});
    }
  }
  // Column heads over the controls.
  const float headY = rowY(kFirstAction, bottom_) + 0.5f * (kStep + kHeadRoom);
  // The heads sit halfway between the last switch and the first control: rows 4 and 5 are at 0.7
  // and -0.25, so headY is -0.25 + 0.475 = 0.225.
  static constexpr std::array<const char*, 3> kHeads{"KEY", "OTHER KEY", "GAMEPAD"};
  for (int c = 0; c < 3; ++c)
    makeText("SettingsHead_" + std::to_string(c), {kKeyColumns[static_cast<size_t>(c)], headY, kZ},
             0.26f, Align::Center, kDim)
        .text->text = kHeads[static_cast<size_t>(c)];

  const float by = rowY(bottom_, bottom_);
  makeCell(bottom_, 0, {-2.8f, by, kZ}, {5.2f, 0.7f}).text->text = "RESTORE CONTROLS";
  makeCell(bottom_, 1, {2.8f, by, kZ}, {5.2f, 0.7f}).text->text = "BACK";
  prompt_ = &makeText("SettingsPrompt", {0, by - 0.7f, kZ}, 0.26f, Align::Center, kDim);
}

void SettingsMenu::refresh() {
  const PlayerSettings& st = game().settings();
  auto set = [&](int r, int c, const std::string& t) {
    // Cells that were not made for a row are empty references and are passed over.
    if (Object* o = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)].text.get())
      o->text->text = t;
  };
  set(kMusic, 0, "-  " + std::to_string(st.musicVolume) + "  +");
  set(kEffects, 0, "-  " + std::to_string(st.effectsVolume) + "  +");
  set(kFullscreen, 0, st.fullscreen ? "ON" : "OFF");
  set(kCalm, 0, st.reduceFlashing ? "ON" : "OFF");
  set(kHold, 0, st.holdToFire ? "ON" : "OFF");
  if (share_ >= 0) {
    // Three states show here: ON while runs are shared, OFF once the player has declined, ASK
    // while the question has no answer.
    const bool on = game().services().world && game().services().world->sharing();
    set(share_, 0, on ? "ON" : st.shareRuns ? "OFF" : "ASK");
  }
  for (int r = kFirstAction; r <= kLastAction; ++r) {
    const Action a = actionOfRow(r);
    for (int c = 0; c < 2; ++c) {
      const std::string& k = st.bindings.keys(a)[static_cast<size_t>(c)];
      set(r, c, k.empty() ? "-" : upper(k));
    }
    set(r, 2, st.bindings.pad(a).empty() ? "-" : upper(st.bindings.pad(a)));
  }
  // This comes after the key names are written, so the dots replace the old name in the waiting
  // cell.
  if (binding_) {
    const std::string what = bindCol_ == 2 ? "A GAMEPAD BUTTON" : "A KEY";
    set(bindRow_, bindCol_, "...");
    if (prompt_)
      prompt_->text->text = "PRESS " + what + " FOR " +
                            std::string(actionInfo(actionOfRow(bindRow_)).label) +
                            "  (ESCAPE CANCELS, BACKSPACE CLEARS)";
  } else if (prompt_) {
    prompt_->text->text =
        message_.empty() ? "ARROWS MOVE   RETURN CHANGES   ESCAPE GOES BACK" : message_;
  }
  // The focus: its row lit, its cell in the focus colour.
  if (Object* bar = focusBar_.get()) {
    const float y = rowY(row_, bottom_);
    bar->localPosition = {0, y, 0.8f};
  }
  for (int r = 0; r < rows(); ++r) {
    for (int c = 0; c < 3; ++c)
      if (Object* o = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)].text.get())
        o->text->color = (r == row_ && c == col_) ? kFocus : kValue;
    if (Object* l = labels_[static_cast<size_t>(r)].get())
      l->text->color = r == row_ ? kFocus : kLabel;
  }
}

void SettingsMenu::click() {
  if (SFX_Click) game().instantiate(SFX_Click, SFX_Click->root.position);
}

void SettingsMenu::changed() {
  game().settingsChanged();
  refresh();
}

// step is -1 or 1 for the left and right keys on a volume, and 0 for Return or a tap. Every path
// redraws the panel or closes it, so callers need no refresh() of their own.
void SettingsMenu::act(int row, int col, int step) {
  PlayerSettings& st = game().settings();
  // The last message stays up while the focus moves and goes with the next action.
  message_.clear();
  switch (row) {
    case kMusic:
    case kEffects: {
      // Left and right step by ten; Return or a tap steps up and comes round to 0 after 100.
      int& v = row == kMusic ? st.musicVolume : st.effectsVolume;
      // With step 0, 95 becomes 100 and 100 becomes 0; with step -1, 5 stops at 0, and with step
      // 1, 100 stays at 100.
      v = step == 0 ? (v >= 100 ? 0 : std::min(v + 10, 100)) : std::clamp(v + step * 10, 0, 100);
      break;
    }
    case kFullscreen:
      st.fullscreen = !st.fullscreen;
      break;
    case kCalm:
      st.reduceFlashing = !st.reduceFlashing;
      break;
    case kHold:
      // Counts from the next run: a run plays by the choice it started with.
      st.holdToFire = !st.holdToFire;
      if (shared(game()).AppManager.inPly) message_ = "HOLD TO FIRE CHANGES FROM THE NEXT RUN";
      break;
    default:
      // This can't be a case label because share_ is known only at run time. The new state is the
      // opposite of what sharing() reports, so an unanswered question turns to on.
      if (row == share_) {
        // Off and on; the question's "not yet answered" is not a choice here.
        setShareRuns(game(), !(game().services().world && game().services().world->sharing()));
        message_ = *st.shareRuns ? "YOUR RUNS GO TO THE WORLD BOARD AT " + shareHost()
                                 : "NOTHING IS SENT TO THE WORLD BOARD";
        refresh();
        return;
      }
      if (row == bottom_) {
        if (col == 1) {
          Close();
          return;
        }
        st.bindings = Bindings::defaults();
        message_ = "CONTROLS RESTORED TO THEIR DEFAULTS";
        break;
      }
      // Only the control rows are left by now, as actionOfRow() requires.
      startBinding(row, col);
      return;
  }
  changed();
}

void SettingsMenu::startBinding(int row, int col) {
  binding_ = true;
  bindRow_ = row;
  bindCol_ = col;
  message_.clear();
  refresh();
}

void SettingsMenu::finishBinding(const std::string& key, bool pad) {
  // Cleared before changed() redraws, or the cell would still show the dots.
  binding_ = false;
  const Action a = actionOfRow(bindRow_);
  Bindings& b = game().settings().bindings;
  // Filled when the key already belonged to another action, so the message can tell the player
  // which control changed along with this one.
  std::optional<Action> from;
  if (key.empty()) {
    if (bindCol_ < 2) b.clearKey(a, bindCol_);
  } else if (pad) {
    from = b.bindPad(a, key);
  } else {
    from = b.bindKey(a, bindCol_, key);
  }
  message_ =
      from ? upper(key) + " WAS ON " + std::string(actionInfo(*from).label) + ": THE TWO SWAPPED"
           : std::string();
  changed();
}

void SettingsMenu::Clicked() {
  if (closed_) return;
  for (int r = 0; r < rows(); ++r)
    for (int c = 0; c < 3; ++c) {
      Object* o = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)].button.get();
      // All cells share this one handler, which gets no argument; the button still held tells
      // which cell was pressed.
      if (!o || !o->button || !o->button->held) continue;
      click();
      row_ = r;
      col_ = c;
      // A tap during a binding only cancels it: the focus goes to the tapped cell, but that cell
      // does not act.
      if (binding_) {
        binding_ = false;
        refresh();
        return;
      }
      act(r, c, 0);
      return;
    }
}

void SettingsMenu::Close() {
  // The flag lets the sound and the destroy happen once, and keeps update() and Clicked() from
  // acting on a panel already on its way out.
  if (closed_) return;
  closed_ = true;
  click();
  game().destroy(object());
}

void SettingsMenu::update() {
  if (closed_) return;
  Input& in = game().input();
  if (binding_) {
    const std::string& k = in.physicalPressed();
    if (k.empty()) return;
    if (k == "escape") {
      binding_ = false;
      refresh();
    } else if (k == "backspace") {
      finishBinding("", false);
    } else if (bindCol_ == 2) {
      // Gamepad presses carry the prefix "pad ", and the four characters are cut off before
      // storing. A press of the wrong kind for the column is ignored and the wait goes on.
      if (k.rfind("pad ", 0) == 0) finishBinding(k.substr(4), true);
    } else if (k.rfind("pad ", 0) != 0 && validKeyName(k)) {
      finishBinding(k, false);
    }
    // The press just handled may also be a menu or game key, such as Return, so these are used up
    // before anything else can act on them this frame.
    for (std::string_view n :
         {gameKeys::Escape, gameKeys::Return, gameKeys::Left, gameKeys::Right, gameKeys::Up,
          gameKeys::Down, gameKeys::Space, gameKeys::A, gameKeys::D, gameKeys::P})
      in.consume(n);
    return;
  }
  auto take = [&](std::string_view n) {
    if (!in.pressed(n)) return false;
    in.consume(n);
    return true;
  };
  if (take(gameKeys::Escape)) {
    Close();
    return;
  }
  bool moved = false;
  if (take(gameKeys::Up)) {
    // Adding rows() first keeps the sum from going negative: with 11 rows, up from row 0 gives 10
    // % 11 = 10, the bottom row.
    row_ = (row_ + rows() - 1) % rows();
    moved = true;
  }
  if (take(gameKeys::Down)) {
    row_ = (row_ + 1) % rows();
    moved = true;
  }
  // Rows differ in width: leaving the gamepad column (2) for the bottom buttons gives column 1,
  // and for a switch row column 0.
  if (moved) col_ = std::min(col_, columns(row_) - 1);
  const bool volume = row_ == kMusic || row_ == kEffects;
  if (take(gameKeys::Left)) {
    if (volume)
      act(row_, 0, -1);
    else
      col_ = std::max(col_ - 1, 0);
    moved = true;
  }
  if (take(gameKeys::Right)) {
    if (volume)
      act(row_, 0, 1);
    else
      col_ = std::min(col_ + 1, columns(row_) - 1);
    moved = true;
  }
  // The movement keys are the menu's while it is open, not the ship's.
  in.consume(gameKeys::A);
  in.consume(gameKeys::D);
  in.consume(gameKeys::Space);
  if (take(gameKeys::Return)) {
    click();
    // Returning without the refresh() below is fine even if the focus moved this frame, as act()
    // has redrawn or closed the panel.
    act(row_, col_, 0);
    return;
  }
  if (moved) refresh();
}

}  // namespace sv
