#include "track/WorldPlaneFinishLine.hpp"

#include "core/GameManager.hpp"
#include "core/SoundManager.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "ui/GamePanel.hpp"

namespace swathe {

void WorldPlaneFinishLine::Fields(FieldVisitor& v) { v("winEffects", winEffects); }

void WorldPlaneFinishLine::OnTriggerEnter(Collider& other) {
  if (isTrigger || !other.CompareTag("Player")) return;
  isTrigger = true;
  if (SoundManager* sm = SoundManager::Instance.Get()) sm->PlayOneShotSound(sm->levelFinish, 1);
  GameManager* gm = GameManager::Instance.Get();
  // After the race has ended the vehicle may roll on behind the end panel:
  // a line it crosses then counts nothing.
  if (gm && gm->mGameState == E_GameState::RunGame) {
    if (isLevelFinish) {
      gm->GamePreOver(true);
    } else {
      gm->SetCutGrassCount(0);
      gm->SetLevelCheckNum(gm->mLevelCheckNum() + 1);
    }
    // Re-arms the HUD's signal for reaching the cut target in the next section.
    if (GamePanel* hud = gm->gamePanel.Get()) hud->SetCheckPoint(false);
  }
  for (const Ref<ParticleSystem>& effect : winEffects)
    if (ParticleSystem* p = effect.Get()) p->Play();
}

}  // namespace swathe
