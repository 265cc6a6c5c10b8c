// SoundManager: the game's one-shot clips, played on the audio source of its
// own object. Muting is the global volume's business, not this component's.
#pragma once

#include <vector>

#include "platform/audio/Audio.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/ManagerRef.hpp"

namespace swathe {

class SoundManager : public Component {
 public:
  static ManagerRef<SoundManager> Instance;

  AudioClip purchseCharOK;
  AudioClip purchseOK;
  AudioClip buttonClick;
  AudioClip buttonWrong;
  AudioClip levelWin;
  AudioClip levelFail;
  AudioClip levelCheck;
  std::vector<AudioClip> cutterDamages;
  AudioClip levelFinish;
  AudioClip newCutter;
  AudioClip doubleCoin;

  void Fields(FieldVisitor& v) override {
    v("purchseCharOK", purchseCharOK);
    v("purchseOK", purchseOK);
    v("buttonClick", buttonClick);
    v("buttonWrong", buttonWrong);
    v("levelWin", levelWin);
    v("levelFail", levelFail);
    v("levelCheck", levelCheck);
    v("cutterDamages", cutterDamages);
    v("levelFinish", levelFinish);
    v("newCutter", newCutter);
    v("doubleCoin", doubleCoin);
  }
  void Awake() override;

  // Plays the clip once over whatever is playing. An empty clip plays nothing.
  void PlayOneShotSound(const AudioClip& audioSound, float volumeScale);

 private:
  Ref<AudioSource> audioSource;
};

}  // namespace swathe
