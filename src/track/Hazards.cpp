/*
 * Both contact handlers do nothing unless a game manager exists and its state is RunGame, so a
 * touch in any other state changes nothing.
 */
#include "track/Hazards.hpp"

#include "core/GameManager.hpp"
#include "platform/base/Log.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "vehicles/PlayerController.hpp"

namespace swathe {

void WorldBridge::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag("CarCut")) return;
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || gm->mGameState != E_GameState::RunGame) return;
  Log::Info("-----CarCut----");
  if (PlayerController* p = gm->mPlayer.Get()) p->SetPlayerOver();
  gm->GamePreOver(false);
  gm->HandheldVibrate(0);
}

void planeAddSpeed::Push(const Collision& collision) {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || gm->mGameState != E_GameState::RunGame) return;
  Rigidbody* body = collision.rigidbody;
  if (!body) return;
  GameObject* g = body->gameObject();
  if (!g->CompareTag("Player") && !g->CompareTag("AIPlayer")) return;
  // The force acts for one physics step per call, so lift grows with contact time and a heavier
  // body gains less speed.
  body->AddForce({0, 2000, 0}, ForceMode::Force);
}

}  // namespace swathe
