/*
 * Finds the AudioSource on its own object in Awake and plays clips through it; without a source,
 * requests do nothing.
 */
#include "core/SoundManager.hpp"

#include "platform/scene/GameObject.hpp"

namespace swathe {

ManagerRef<SoundManager> SoundManager::Instance;

void SoundManager::Awake() {
  Instance = this;
  audioSource = GetComponent<AudioSource>();
}

void SoundManager::PlayOneShotSound(const AudioClip& audioSound, float volumeScale) {
  if (AudioSource* source = audioSource.Get()) source->PlayOneShot(audioSound, volumeScale);
}

}  // namespace swathe
