#include "enemies/aln_fre.h"

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void Aln_Fre::start() { game().destroy(object(), 10); }

void Aln_Fre::onTrigger(Object& other) {
  // A bullet that already struck something this frame is spent: one overlapping two base
  // pieces, or the ship and a piece, in the same physics step takes only the first.
  if (object().destroyed()) return;

  Game& g = game();
  auto groundHit = [&] {
    if (explo_AlnFreHitGrd) g.instantiate(explo_AlnFreHitGrd, object().position());
  };

  if (other.tag == tags::Player) {
    if (explo_PlyrHit) g.instantiate(explo_PlyrHit, other.position());
    shared(g).AppManager.lfeMinus = true;
    g.destroy(other);
    g.destroy(object());
  }
  if (other.tag == tags::Floor) {
    groundHit();
    g.destroy(object());
  }
  if (other.tag == tags::Bse) {
    groundHit();
    g.destroy(other);
    g.destroy(object());
  }
  if (other.tag == tags::Sheld) {
    // The shield keeps its own time; a bullet does not wear it down.
    groundHit();
    g.destroy(object());
  }
  if (other.tag == tags::Blank) g.destroy(object());
}

}  // namespace sv
