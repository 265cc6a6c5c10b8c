#include "core/SoundManager.hpp"

#include "platform/scene/GameObject.hpp"

namespace swathe {

SoundManager* SoundManager::Instance = nullptr;

void SoundManager::Awake() {
  Instance = this;
  audioSource = GetComponent<AudioSource>();
}

void SoundManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void SoundManager::PlayOneShotSound(const AudioClip& audioSound, float volumeScale) {
  if (AudioSource* source = audioSource.Get()) source->PlayOneShot(audioSound, volumeScale);
}

}  // namespace swathe
