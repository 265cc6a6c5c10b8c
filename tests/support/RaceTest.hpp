// The race fixture with a started race: the extra scene objects a test adds, the
// standing crops of the first segment and a run until the race is over. Shared by
// the tests of the track pieces, the vehicle and the game manager.
#pragma once

#include <string>

#include "support/RaceFixture.hpp"
#include "track/WorldGrass.hpp"

namespace swathe {

class RaceTest : public test::RaceFixture {
 protected:
  void StartRace() {
    Load(extra);
    UntilLoaded();
    gm().StartNewGame();
  }
  // Standing crops of the first segment (the track streams more as the vehicle goes).
  int StandingCrops() {
    int n = 0;
    GameObject* first = scene->Find("Track")->child(0);
    for (WorldGrass* c : first->GetComponentsInChildren<WorldGrass>()) n += c ? 1 : 0;
    return n;
  }
  // Runs until the race state leaves RunGame, at most `seconds`.
  void RunUntilOver(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && gm().mGameState == E_GameState::RunGame;
         ++i)
      Frames(1);
  }
  std::string extra;
};

}  // namespace swathe
