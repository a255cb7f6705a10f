/*
 * Polls the world board service from update calls and turns what it holds at that moment into
 * text, colours and buttons. WorldRunStatus follows the run just ended and may open the consent
 * question or the name entry; it knows that either is up by finding its object by name.
 * WorldBoardTab builds its rows on the first visit to the WORLD tab and refills them from a fresh
 * view of the board. A press on a row's WATCH climbs from WorldWatch to the tab, which requests
 * the run, and a later update takes the bytes and hands them to the replay player. The service
 * pointer may be null, so it is checked before use.
 */
#include "frontend/world_board.h"

#include "core/format.h"
#include "core/shared_state.h"
#include "core/tags.h"
#include "frontend/name_entry.h"
#include "platform/game.h"

namespace sv {
namespace {

// kTitle lights the open tab and kDim the other one; kDim is also the neutral colour of the status
// line.
constexpr Color kTitle{1, 0.88f, 0.44f, 1}, kValue{1, 1, 1, 1}, kDim{0.75f, 0.8f, 1, 1};
// Marks what is the player's own: their row on the board, and the status line of a verified run.
constexpr Color kMine{0.55f, 1, 0.6f, 1};

WorldBoard* worldOf(Game& g) { return g.services().world.get(); }

// Accepts a null object or one without text, so callers can pass a lookup's result straight in.
void setText(Object* o, const std::string& s) {
  if (o && o->text) o->text->text = s;
}

// The row of one entry: rank, name, score, date, in the font's fixed columns.
std::string worldRow(const WorldEntry& e) {
  // The rank is right-aligned in five columns, so 42 becomes three spaces and "42". A rank of six
  // digits is kept whole and pushes the rest of its row to the right.
  std::string r = std::to_string(e.rank);
  if (r.size() < 5) r.insert(0, 5 - r.size(), ' ');
  std::string n;
  // Counts characters, not bytes, so that a name with accented letters still fills the same twelve
  // columns.
  size_t chars = 0;
  for (size_t i = 0; i < e.name.size() && chars < 12; ++chars) {
    size_t len = 1;
    // In UTF-8 a byte of the form 10xxxxxx continues the character before it. For the two bytes C3
    // A9, len grows from 1 to 2 and both are copied together, so the cut at twelve never splits a
    // character.
    while (i + len < e.name.size() && (static_cast<unsigned char>(e.name[i + len]) & 0xc0) == 0x80)
      ++len;
    n += e.name.substr(i, len);
    i += len;
  }
  // The loop stops at twelve characters, so this subtraction cannot go below zero.
  n.append(12 - chars, ' ');
  return r + "  " + n + "  " + padded(e.score, 6) + "  " + e.date;
}

}  // namespace

void setShareRuns(Game& g, bool on) {
  // The settings are touched only on a real change, but the service below is told the answer on
  // each call.
  if (g.settings().shareRuns != on) {
    g.settings().shareRuns = on;
    g.settingsChanged();
  }
  if (WorldBoard* w = worldOf(g)) w->setSharing(on);
  g.log().line(std::string("world board: the player ") + (on ? "shares runs" : "shares nothing"));
}

// ---------------------------------------------------------------------------------------------

void WorldRunStatus::update() {
  WorldBoard* w = worldOf(game());
  auto& st = shared(game());
  if (!w || st.watching || st.demo || !st.AppManager.isGmeOvr) {
    setText(&object(), "");
    return;
  }
  // Neither prompt may open over the other, so both conditions below wait until no such object is
  // found.
  const bool busy = game().findByName("NameEntry") || game().findByName("WorldConsent");
  // Asked once, the first time a run ends, after the name for the local board is in.
  if (!game().settings().shareRuns && !w->sharing() && !w->consentAsked && !busy &&
      prf_WorldConsent) {
    // Set before the question is made, or the next update could ask again. The flag lives in the
    // service, not here, so another status line on the same service sees it too.
    w->consentAsked = true;
    game().log().line("world board: asking whether to share runs");
    game().instantiate(prf_WorldConsent, prf_WorldConsent->root.position);
    return;
  }
  // The board name is taken: the name entry says so and takes another.
  const std::string problem = w->nameProblem();
  // nameAsked_ keeps the text of the problem already raised. The entry opens once for it and not
  // again when the player closes it, while a problem with different text opens it anew.
  if (!problem.empty() && problem != nameAsked_ && !busy && w->sharing()) {
    nameAsked_ = problem;
    openNameEntry(game());
  }
  const WorldRunState run = w->lastRun();
  std::string line = run.line;
  if (line.empty() && w->sharing()) line = "Sharing is on: your next runs go to the world board";
  // Two lines at most, broken between words, so a long reason stays on the panel.
  const auto lines = wrapLine(line, kLineChars);
  setText(&object(), lines.empty() ? "" : lines[0]);
  // The second line is made the first time it is needed and then reused; later short texts only
  // empty it.
  if (!second_ && lines.size() > 1) {
    Object& o = game().createObject("WorldStatus2");
    o.tag = tags::WorldBoard;
    o.setParent(&object());
    o.localPosition = {0, -0.42f, 0};
    // Copies the whole text component so that size and alignment match the first line; the copied
    // words are replaced just below.
    o.text = *object().text;
    second_ = &o;
  }
  if (Object* o = second_.get()) setText(o, lines.size() > 1 ? lines[1] : "");
  const Color c = run.stage == WorldRunState::Stage::verified  ? kMine
                  : run.stage == WorldRunState::Stage::refused ? Color{1, 0.55f, 0.5f, 1}
                                                               : kDim;
  for (Object* o : {&object(), second_.get()})
    if (o && o->text) o->text->color = c;
}

// Example with width 10 and "one two three four five": the last space at or before index 10 is at
// 7, so the first line is "one two". The remaining "three four five" is still too long and becomes
// "three f...", exactly ten bytes.
std::vector<std::string> wrapLine(const std::string& s, size_t width) {
  std::vector<std::string> out;
  std::string rest = s;
  while (!rest.empty() && out.size() < 2) {
    if (rest.size() <= width || out.size() == 1) {
      // Needs a width of at least 3, because the subtraction is unsigned.
      if (rest.size() > width) rest = rest.substr(0, width - 3) + "...";
      out.push_back(rest);
      break;
    }
    // The search starts at index width itself, so a word that ends exactly at the limit stays
    // whole on the first line.
    size_t cut = rest.rfind(' ', width);
    // With no usable space the word is cut hard at width.
    if (cut == std::string::npos || cut == 0) cut = width;
    out.push_back(rest.substr(0, cut));
    // Drops the space at the break; after a hard cut inside a word there is none, and no byte is
    // lost.
    rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

void WorldConsent::start() {
  // WorldRunStatus looks this name up to tell that the question is open, so the two must stay the
  // same.
  object().name = "WorldConsent";
  WorldBoard* w = worldOf(game());
  if (question)
    setText(question.get(), "Share your runs on the world board at " + (w ? w->host() : "") + "?");
}

// Climbs to the topmost parent first, since this behaviour may sit on a child and the whole
// question has to go. closed_ turns a later answer into a no-op.
void WorldConsent::close() {
  if (closed_) return;
  closed_ = true;
  Object* top = &object();
  while (top->parent()) top = top->parent();
  game().destroy(*top);
}

void WorldConsent::Yes() {
  if (closed_) return;
  setShareRuns(game(), true);
  if (WorldBoard* w = worldOf(game())) {
    // The name from the player's settings wins; the one from the content settings serves only when
    // that is empty.
    const std::string& named = game().settings().playerName;
    w->setPlayerName(named.empty() ? game().services().contentSettings.playerName : named);
  }
  close();
}

// Leaves the sharing setting and the service's sharing state as they are.
void WorldConsent::NotNow() {
  game().log().line("world board: not now");
  close();
}

void WorldConsent::Never() {
  if (closed_) return;
  setShareRuns(game(), false);
  close();
}

// ---------------------------------------------------------------------------------------------

Object& WorldBoardTab::makeText(const std::string& name, Vec3 at, float size, Color c, bool left) {
  // Needs root_ to be set already, which build does before its first call here.
  Object& o = game().createObject(name);
  o.tag = tags::WorldBoard;
  o.setParent(root_.get());
  o.localPosition = at;
  Text t;
  t.size = size;
  t.color = c;
  t.align = left ? Align::Left : Align::Center;
  o.text = t;
  return o;
}

void WorldBoardTab::start() {
  object().tag = tags::WorldBoard;
  // Without a world board there is only the one board: no tabs.
  if (!worldOf(game())) {
    if (localTab) localTab->setActive(false);
    if (worldTab) worldTab->setActive(false);
    return;
  }
  labels();
}

void WorldBoardTab::build() {
  if (built_) return;
  // Set at once, so later visits reuse the rows instead of adding a second set.
  built_ = true;
  Object& root = game().createObject("WorldView");
  root.tag = tags::WorldBoard;
  root.setParent(&object());
  root.localPosition = {0, 0, 5};
  root_ = &root;
  // The headings sit over the columns of worldRow: the name starts at column 7 (5 + 2), the score
  // at 21 (7 + 12 + 2) and the date at 29 (21 + 6 + 2).
  makeText("WorldHead", {-5.6f, 3.2f, 0}, 0.36f, Color{0.6f, 0.82f, 1, 1}).text->text =
      "    #  NAME          SCORE   DATE";
  line_ = &makeText("WorldLine", {0, 0.5f, 0}, 0.42f, kDim, false);
  // The best ten, a line for the player's place, and three rows around it.
  for (int i = 0; i < 14; ++i) {
    // Rows 0 to 9 run from 2.6 down to -1.45, row 10 sits at -2.05, and rows 11 to 13 at -2.5,
    // -2.95 and -3.4.
    const float y = i < 10 ? 2.6f - 0.45f * static_cast<float>(i)
                           : (i == 10 ? -2.05f : -2.5f - 0.45f * static_cast<float>(i - 11));
    Object& row = makeText("WorldRow" + std::to_string(i), {-5.6f, y, 0}, 0.36f,
                           i % 2 ? Color{0.85f, 0.88f, 1, 1} : kValue);
    rows_.emplace_back(&row);
    if (i == 10) {
      row.text->align = Align::Center;
      row.localPosition.x = 0;
      // An empty entry keeps watches_ in step with rows_, since fill uses one index for both.
      watches_.emplace_back();
      continue;
    }
    Object& b = game().createObject("WorldWatch" + std::to_string(i));
    b.tag = tags::WorldBoard;
    b.setParent(root_.get());
    b.localPosition = {6.95f, y, 1};
    b.localScale = {0.24f, 0.24f, 1};
    Sprite s;
    s.picture = Picture::named("button");
    b.sprite = s;
    Button btn;
    btn.size = {4, 1.25f};
    // Bound by name to the op that WorldWatch describes, so renaming that op means changing this
    // too.
    btn.onPress = {Binding{"", "Watch"}};
    b.button = btn;
    game().addBehaviour(b, "WorldWatch");
    Object& label = game().createObject("WorldWatchText" + std::to_string(i));
    label.tag = tags::WorldBoard;
    label.setParent(&b);
    label.localPosition = {0, 0, 1};
    Text t;
    t.text = "WATCH";
    t.size = 1.1f;
    t.color = kValue;
    label.text = t;
    watches_.emplace_back(&b);
  }
}

void WorldBoardTab::ShowLocal() {
  if (!world_) return;
  world_ = false;
  // This switches on even the rows and buttons that had hidden themselves, which is why they are
  // started again below.
  for (ObjRef& o : localObjects)
    if (o) o->setActive(true);
  if (root_) root_->setActive(false);
  // The local board's own rows and WATCH buttons decide again which of them show.
  if (Object* board = game().findByName("Board"))
    for (auto& b : board->behaviours) b->start();
  for (ObjRef& o : localObjects)
    if (o)
      for (auto& b : o->behaviours)
        if (b->type().name == "WatchReplay") b->start();
  labels();
}

void WorldBoardTab::labels() {
  // The open tab's name is lit.
  auto label = [](const ObjRef& tab, bool open) {
    if (tab && !tab->children().empty() && tab->children()[0]->text)
      tab->children()[0]->text->color = open ? kTitle : kDim;
  };
  label(localTab, !world_);
  label(worldTab, world_);
}

void WorldBoardTab::ShowWorld() {
  WorldBoard* w = worldOf(game());
  if (!w) return;
  world_ = true;
  for (ObjRef& o : localObjects)
    if (o) o->setActive(false);
  build();
  // Relies on build having run, as that is what sets root_.
  root_->setActive(true);
  w->requestBoard();
  // Forgets the last state shown, so this visit counts as a change and refills and logs even if
  // the state is the same as before.
  filledWith_ = -1;
  fill();
  labels();
}

void WorldBoardTab::watch(const std::string& run) {
  WorldBoard* w = worldOf(game());
  if (!w || run.empty()) return;
  // Holds one run at a time: a second press replaces the first, and only the latest is taken in
  // update.
  watching_ = run;
  w->requestReplay(run);
}

void WorldBoardTab::fill() {
  WorldBoard* w = worldOf(game());
  if (!w || !root_) return;
  const WorldBoardView v = w->board();
  const int state = static_cast<int>(v.state);
  std::string line;
  if (v.state == WorldBoardView::State::loading) line = "Asking the world board...";
  if (v.state == WorldBoardView::State::failed) line = v.line;
  if (v.state == WorldBoardView::State::ready && v.top.empty())
    line = "No verified runs on the world board yet";
  // Word about the replay being fetched takes the place of the board's own line.
  if (!watching_.empty()) {
    const std::string l = w->replayLine(watching_);
    if (!l.empty()) line = l;
  }
  setText(line_.get(), line);
  // A ready board is filled on each call, as its entries may change while the state does not.
  // Other states touch the rows only when they are entered, and the log lines below follow the
  // same change.
  if (state == filledWith_ && v.state != WorldBoardView::State::ready) return;
  if (state != filledWith_ && v.state == WorldBoardView::State::ready)
    game().log().line("world board: " + std::to_string(v.top.size()) + " of " +
                      std::to_string(v.total) + " runs shown" +
                      (v.player ? ", the player's at #" + std::to_string(v.player->rank) : ""));
  if (state != filledWith_ && v.state == WorldBoardView::State::failed)
    game().log().line("world board: " + v.line);
  filledWith_ = state;
  // Slots match rows_: 0 to 9 for the best, 10 unused because that row is the rank line, 11 to 13
  // around the player. The pointers lead into v, which lives until the end of this call.
  std::vector<const WorldEntry*> shown(14, nullptr);
  if (v.state == WorldBoardView::State::ready) {
    for (size_t i = 0; i < v.top.size() && i < 10; ++i) shown[i] = &v.top[i];
    // Around the player: the one before, the player's own, the one after.
    if (v.player) {
      size_t at = 0;
      for (size_t i = 0; i < v.around.size(); ++i)
        if (v.around[i].rank == v.player->rank) at = i;
      for (int k = -1; k <= 1; ++k) {
        // Signed, so that the slot before the first entry gives -1 and is skipped. With ranks 41,
        // 42, 43 and the player at 42, at is 1 and slots 11, 12, 13 take entries 0, 1, 2; with the
        // player first, slot 11 stays null and its row is hidden.
        const long i = static_cast<long>(at) + k;
        if (i >= 0 && i < static_cast<long>(v.around.size()))
          shown[static_cast<size_t>(12 + k)] = &v.around[static_cast<size_t>(i)];
      }
    }
  }
  // Empty without a player's entry; the check below then keeps an entry with an empty run from
  // being lit as the player's.
  const std::string mine = v.player ? v.player->run : std::string();
  for (size_t i = 0; i < rows_.size(); ++i) {
    Object* row = rows_[i].get();
    if (!row) continue;
    if (i == 10) {
      const bool have = v.state == WorldBoardView::State::ready;
      row->setActive(have);
      setText(row, !have      ? ""
                   : v.player ? "YOU: #" + std::to_string(v.player->rank) + " OF " +
                                    std::to_string(v.total) + " THIS VERSION"
                              : "YOU HAVE NO VERIFIED RUN YET");
      continue;
    }
    const WorldEntry* e = shown[i];
    row->setActive(e != nullptr);
    if (e) {
      setText(row, worldRow(*e));
      row->text->color = !mine.empty() && e->run == mine ? kMine
                         : i % 2                         ? Color{0.85f, 0.88f, 1, 1}
                                                         : kValue;
    }
    if (Object* b = watches_[i].get()) {
      b->setActive(e && !e->run.empty());
      // The run is copied to the button on each fill, so a press asks for the entry now on that
      // row.
      if (e)
        for (auto& beh : b->behaviours)
          if (auto* ww = dynamic_cast<WorldWatch*>(beh.get())) ww->run = e->run;
    }
  }
}

void WorldBoardTab::update() {
  WorldBoard* w = worldOf(game());
  if (!w) return;
  Input& in = game().input();
  // Tab switches the tabs; on a pad, the focus reaches the tab buttons like any other.
  if (in.pressed(gameKeys::Tab)) {
    in.consume(gameKeys::Tab);
    world_ ? ShowLocal() : ShowWorld();
  }
  // With LOCAL open nothing is filled or taken; a run asked for earlier stays in watching_ until
  // WORLD is shown again.
  if (!world_) return;
  fill();
  if (!watching_.empty()) {
    if (auto bytes = w->takeReplay(watching_)) {
      std::string why;
      Replays* r = game().services().replays.get();
      if (!r || !r->watchBytes(*bytes, why)) setText(line_.get(), why);
      // Cleared whether or not the replay could start, so a run that will not play is not tried
      // again on the next update.
      watching_.clear();
    }
  }
}

void WorldWatch::Watch() {
  Object* o = &object();
  // The buttons hang under root_, which hangs under the tab's object, so the climb finds the tab
  // two levels up.
  while (o) {
    for (auto& b : o->behaviours)
      if (auto* tab = dynamic_cast<WorldBoardTab*>(b.get())) return tab->watch(run);
    o = o->parent();
  }
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> worldPrivacyLines(const std::string& host, bool sharing) {
  // An empty result means that no board is set; WorldPrivacy shows its "nothing sent" line on
  // exactly that.
  if (host.empty()) return {};
  if (!sharing)
    return {"A world board is set (" + host + "), but you share nothing: nothing is sent.",
            "Shared runs would send your board name, their replays and the game's version.",
            "SETTINGS turns sharing on or off."};
  return {"You share your runs with the world board at " + host + ":",
          "it gets your board name, a key made for you, your runs' replays and the version.",
          "To stop: SETTINGS, SHARE RUNS: OFF. Nothing is sent from then on."};
}

void WorldPrivacy::start() {
  WorldBoard* w = worldOf(game());
  const auto text = worldPrivacyLines(w ? w->host() : std::string(), w && w->sharing());
  if (nothingSent) nothingSent->setActive(text.empty());
  // Lines left over when the text is shorter are blanked, and text beyond the last line object is
  // dropped.
  for (size_t i = 0; i < lines.size(); ++i) setText(lines[i].get(), i < text.size() ? text[i] : "");
}

}  // namespace sv
