/*
 * Presents the result of a finished race and leads into the next one. Show has LevelRules::EndRace
 * settle the race, fills the labels from the state before and after it, and queues timed actions
 * for the pop, the knife popup and the failure particles. It then hands over to UpdateLevelCheck,
 * which depends on the lastCheckPoint and levelComplete_ that Show has just set. Because EndRace
 * stores its changes, Show has to run once per race. The restart buttons hide the panel and reset
 * the game.
 */
#include "ui/EndPanel.hpp"

#include <string>

#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/LevelRules.hpp"
#include "core/SoundManager.hpp"
#include "platform/render/ParticleSystem.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/Tween.hpp"
#include "platform/ui/Widgets.hpp"
#include "ui/BlackFade.hpp"
#include "ui/LevelCheckStrip.hpp"
#include "ui/NewKnifeUnlock.hpp"
#include "ui/PausePanel.hpp"
#include "ui/UILevelCheckTag.hpp"

namespace swathe {
namespace {

void SetText(const Ref<Label>& label, int value) {
  if (Label* l = label.Get()) l->SetText(std::to_string(value));
}

void SetActive(const Ref<GameObject>& object, bool on) {
  if (GameObject* g = object.Get()) g->SetActive(on);
}

// Takes a pointer to member so that callers can name a clip without having a SoundManager; without
// an instance nothing plays.
void PlaySound(AudioClip SoundManager::*clip) {
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayOneShotSound(s->*clip, 1);
}

}  // namespace

void EndPanel::Fields(FieldVisitor& v) {
  BasePanel::Fields(v);
  v("levelCheckTags", levelCheckTags);
  v("curLevelLabel", curLevelLabel);
  v("nextLevelLabel", nextLevelLabel);
  v("checkPointAllLength", checkPointAllLength);
  v("checkPointInitPosX", checkPointInitPosX);
  v("sucessAnchor", sucessAnchor);
  v("failAnchor", failAnchor);
  v("levelSucessLabel", levelSucessLabel);
  v("scoreSucessLabel", scoreSucessLabel);
  v("levelFailLabel", levelFailLabel);
  v("scoreFailLabel", scoreFailLabel);
  v("bigCutterEffect", bigCutterEffect);
  v("smallCutterEffect", smallCutterEffect);
  v("effectUIObjs", effectUIObjs);
  v("newKnifeUnlock", newKnifeUnlock);
  v("trackLabel", trackLabel);
}

// The pop tween is looked for on the success level label's own object; the result is null when the
// label or the tween is missing.
TweenScale* EndPanel::LevelPop() const {
  Label* l = levelSucessLabel.Get();
  return l ? l->gameObject()->GetComponent<TweenScale>() : nullptr;
}

void EndPanel::Show(bool success, bool direct) {
  BasePanel::Show(direct);
  // The level label pops only after a level advance, and a pop cut short by
  // the last restart does not carry over.
  if (TweenScale* pop = LevelPop()) {
    // This has to follow BasePanel::Show, which restarts the tweens in commonTweens and would set
    // the pop going again if it is one of them. Disabled and set to its end scale, the label rests
    // at full size.
    pop->SetEnabled(false);
    pop->transform().SetLocalScale(pop->to);
  }
  // Both effects stay off until the failure branch switches them on, so those of an earlier
  // failure do not show on a win.
  if (ParticleSystem* p = bigCutterEffect.Get()) p->gameObject()->SetActive(false);
  if (ParticleSystem* p = smallCutterEffect.Get()) p->gameObject()->SetActive(false);

  // The level rules decide and store the race's changes; this panel shows them.
  const int raceScore = GameManager::Instance ? GameManager::Instance->mLevelScore() : 0;
  if (Label* code = trackLabel.Get(); code && GameManager::Instance)
    code->SetText("TRACK " + GameManager::Instance->trackCode());
  const RaceEndResult r = LevelRules::EndRace(success, raceScore, DataManager::Instance.Get());
  // The strip's ends show the level as it was before the race. After an advance from 4 to 5 they
  // read 4 and 5, while the success label below shows 5 from r.after.
  SetText(curLevelLabel, r.before.level);
  SetText(nextLevelLabel, r.before.level + 1);
  lastCheckPoint = r.before.checkPoint;
  levelComplete_ = r.levelComplete;

  if (success) {
    SetActive(sucessAnchor, true);
    SetActive(failAnchor, false);
    PlaySound(&SoundManager::levelWin);
    if (r.levelComplete) {
      // The tween is looked up when the delay ends, so nothing is held across the wait.
      DelayActoin(1.1f, [this] {
        if (TweenScale* pop = LevelPop()) pop->Replay();
      });
    }
    // The action takes its own copy of the name, since r no longer exists when it runs. The end
    // effects are hidden before the popup opens.
    if (!r.unlockedKnife.empty()) {
      // Unlocked with the race already; presented once the animation has played.
      DelayActoin(kNewKnifeDelay, [this, knife = r.unlockedKnife] {
        if (NewKnifeUnlock* popup = newKnifeUnlock.Get()) {
          ShowEffectUI(false);
          popup->Show(knife, false);
        }
      });
    }
    SetText(levelSucessLabel, r.after.level);
    SetText(scoreSucessLabel, raceScore);
  } else {
    SetActive(sucessAnchor, false);
    SetActive(failAnchor, true);
    PlaySound(&SoundManager::levelFail);
    DelayActoin(0.5f, [this] {
      for (ParticleSystem* p : {bigCutterEffect.Get(), smallCutterEffect.Get()}) {
        if (!p) continue;
        // The object was switched off at the start of Show, so it is activated before Play.
        p->gameObject()->SetActive(true);
        p->Play();
      }
    });
    SetText(levelFailLabel, r.after.level);
    SetText(scoreFailLabel, raceScore);
  }
  UpdateLevelCheck();
}

void EndPanel::UpdateLevelCheck() {
  // The marks held before the race show as passed at once.
  const int laidOut =
      LevelCheckStrip::Layout(levelCheckTags, DataManager::PlayerLevel(), checkPointAllLength,
                              checkPointInitPosX, [this](int i, UILevelCheckTag& mark) {
                                if (i < lastCheckPoint) mark.PassCheckPoint();
                              });
  // After the delay the strip moves from the old count to the new one. From 1 to 2, marks 0 and 1
  // are passed; a drop from 2 to 0 hides marks 0 and 1; an equal count changes nothing. For a
  // completed level that began at 2, `now` is 3, so marks 0 to 2 are passed.
  DelayActoin(0.8f, [this, laidOut] {
    // After a level advance the store already reads 0; the strip still shows
    // the check point the race won.
    const int now = levelComplete_ ? lastCheckPoint + 1 : DataManager::PlayerCheckPoint();
    for (int i = 0; i < laidOut && i < static_cast<int>(levelCheckTags.size()); ++i) {
      UILevelCheckTag* t = levelCheckTags[static_cast<size_t>(i)].Get();
      if (!t) continue;
      if (lastCheckPoint < now) {
        if (i < lastCheckPoint || i < now) t->PassCheckPoint();
      } else if (now < lastCheckPoint) {
        if (i < lastCheckPoint) t->HideCheckPoint();
      }
    }
  });
}

void EndPanel::Hide(bool direct) { BasePanel::Hide(direct); }

void EndPanel::ShowEffectUI(bool show) {
  for (const Ref<GameObject>& g : effectUIObjs) SetActive(g, show);
}

void EndPanel::ButtonReStart() {
  Hide(false);
  // The knife popup is hidden separately, and only if it is open.
  if (NewKnifeUnlock* popup = newKnifeUnlock.Get()) {
    if (popup->gameObject()->activeSelf()) popup->Hide(false);
  }
  GameManager* gm = GameManager::Instance.Get();
  // The loading art goes up before GameReset so that it covers the track while the race is reset.
  if (BlackFade* f = gm ? gm->FindFader() : nullptr) f->ShowLoading();
  if (gm) gm->GameReset();
}

void EndPanel::ButtonRaceTrackAgain() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  // Set before ButtonReStart, because that call runs GameReset and the finished race's track has
  // to be in place by then.
  gm->nextTrack = gm->track;
  ButtonReStart();
  // The routine runs on the GameManager, as this panel's object has just been deactivated by Hide.
  gm->StartRoutine(PausePanel::StartRaceWhenLoaded());
}

}  // namespace swathe
