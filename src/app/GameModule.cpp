/*
 * Ties the names used in the game's data files to C++ classes and methods. Each component type is
 * registered under a text name, and each method a button can call under its class and a name of
 * its own. RegisterAllComponents runs this after the engine's own registrations, and Game::Boot
 * does so before it loads the templates and the scene, so the names are known by the time the data
 * asks for them. The headers are needed in full because the calls take the classes and the
 * addresses of their methods.
 */
#include "app/GameModule.hpp"

#include "camera/CameraManager.hpp"
#include "camera/SpeedCues.hpp"
#include "core/ColourModes.hpp"
#include "core/DataManager.hpp"
#include "core/GameManager.hpp"
#include "core/ObjectPooler.hpp"
#include "core/PrefabManager.hpp"
#include "core/RaceAudio.hpp"
#include "core/SoundManager.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/services/ServiceSdks.hpp"
#include "platform/ui/Widgets.hpp"
#include "services/AttributionSDK.hpp"
#include "services/SDKManager.hpp"
#include "track/DestorySelf.hpp"
#include "track/Hazards.hpp"
#include "track/PlaneManager.hpp"
#include "track/RotateSelf.hpp"
#include "track/SideObjectManager.hpp"
#include "track/WorldGrass.hpp"
#include "track/WorldOtherSide.hpp"
#include "track/WorldPlane.hpp"
#include "track/WorldPlaneFinishLine.hpp"
#include "track/WorldPlaneFrontTrigger.hpp"
#include "ui/BlackFade.hpp"
#include "ui/BloodUI.hpp"
#include "ui/ComfortPanel.hpp"
#include "ui/EndPanel.hpp"
#include "ui/GamePanel.hpp"
#include "ui/KnivesPanel.hpp"
#include "ui/MenuPanel.hpp"
#include "ui/NewKnifeUnlock.hpp"
#include "ui/PausePanel.hpp"
#include "ui/RewardedAdPanel.hpp"
#include "ui/SaveNotice.hpp"
#include "ui/SettingPanel.hpp"
#include "ui/UIKnivesItem.hpp"
#include "ui/UILevelCheckTag.hpp"
#include "ui/UIManager.hpp"
#include "vehicles/AIController.hpp"
#include "vehicles/ChangeCenter.hpp"
#include "vehicles/CutterBody.hpp"
#include "vehicles/EngineController.hpp"
#include "vehicles/PlayerAIManager.hpp"
#include "vehicles/PlayerController.hpp"
#include "vehicles/RagdollBlender.hpp"
#include "vehicles/TouchEvent.hpp"
#include "vehicles/WheeledDriver.hpp"

namespace swathe {

// A new component needs its header above and a Register line here; a new button method needs a
// RegisterHandler line as well. The compiler checks the class and the method pointer but not the
// text, so a mistyped name still builds. RegisterAllComponents may be called more than once, so
// whatever is added here has to bear being run again.
void RegisterGameComponents() {
  ComponentRegistry::Register<DataManager>("DataManager");
  ComponentRegistry::Register<ObjectPooler>("ObjectPooler");
  ComponentRegistry::Register<PrefabManager>("PrefabManager");
  ComponentRegistry::Register<SoundManager>("SoundManager");
  ComponentRegistry::Register<RaceAudio>("RaceAudio");
  ComponentRegistry::Register<TouchEvent>("TouchEvent");
  // Right after loading the scene, Game::Boot looks up GameManager::Instance to hand it the track
  // chosen with --track. If there is no instance, that step is skipped without an error.
  ComponentRegistry::Register<GameManager>("GameManager");
  ComponentRegistry::Register<PlaneManager>("PlaneManager");
  ComponentRegistry::Register<WorldPlane>("WorldPlane");
  ComponentRegistry::Register<WorldPlaneFinishLine>("WorldPlaneFinishLine");
  ComponentRegistry::Register<WorldPlaneFrontTrigger>("WorldPlaneFrontTrigger");
  ComponentRegistry::Register<WorldGrass>("WorldGrass");
  // A row is a component of its own beside its segment's WorldPlane. Bot holds a Ref to each of
  // them separately, because rows go away while the segment stays.
  ComponentRegistry::Register<WorldGrassLine>("WorldGrassLine");
  // The text repeats the class name letter for letter, unusual spellings included. Data files have
  // to use the same letters, so changing the spelling here means changing it in the data too.
  ComponentRegistry::Register<GrassEffectDestorySelf>("GrassEffectDestorySelf");
  ComponentRegistry::Register<WorldBridge>("WorldBridge");
  ComponentRegistry::Register<planeAddSpeed>("planeAddSpeed");
  ComponentRegistry::Register<WorldFence>("WorldFence");
  ComponentRegistry::Register<PlaneTrigger>("PlaneTrigger");
  ComponentRegistry::Register<SideObjectManager>("SideObjectManager");
  ComponentRegistry::Register<WorldOtherSide>("WorldOtherSide");
  ComponentRegistry::Register<RotateSelf>("RotateSelf");
  ComponentRegistry::Register<DestorySelf>("DestorySelf");
  ComponentRegistry::Register<PlayerController>("PlayerController");
  // Bot also looks for this type on the player's vehicle, through a CachedComponent.
  ComponentRegistry::Register<EngineController>("EngineController");
  ComponentRegistry::Register<WheeledDriver>("WheeledDriver");
  ComponentRegistry::Register<AIController>("AIController");
  ComponentRegistry::Register<CutterBody>("CutterBody");
  ComponentRegistry::Register<ChangeCenter>("ChangeCenter");
  ComponentRegistry::Register<RagdollBlender>("RagdollBlender");
  ComponentRegistry::Register<PlayerAIManager>("PlayerAIManager");
  ComponentRegistry::Register<CameraManager>("CameraManager");
  ComponentRegistry::Register<CamShake>("CamShake");
  ComponentRegistry::Register<SpeedCues>("SpeedCues");
  ComponentRegistry::Register<UIManager>("UIManager");
  ComponentRegistry::Register<BloodUI>("BloodUI");
  ComponentRegistry::Register<BlackFade>("BlackFade");
  ComponentRegistry::Register<UILevelCheckTag>("UILevelCheckTag");
  ComponentRegistry::Register<MenuPanel>("MenuPanel");
  ComponentRegistry::Register<SettingPanel>("SettingPanel");
  ComponentRegistry::Register<GamePanel>("GamePanel");
  // Handlers are registered apart from their component, each after its class's Register line.
  // Game::Boot runs CheckButtonHandlers over the loaded templates and stops with "bad game data"
  // if that reports an error, so a method renamed here must be renamed in the templates as well.
  RegisterHandler<MenuPanel>("ButtonStartGame", &MenuPanel::ButtonStartGame);
  RegisterHandler<MenuPanel>("ButtonSetting", &MenuPanel::ButtonSetting);
  RegisterHandler<MenuPanel>("ButtonKnifes", &MenuPanel::ButtonKnifes);
  // The name ButtonClose is registered for three classes, SettingPanel, KnivesPanel and
  // NewKnifeUnlock, each with its own method. The type argument says whose method is meant, so the
  // name alone does not identify a handler.
  RegisterHandler<SettingPanel>("ButtonClose", &SettingPanel::ButtonClose);
  RegisterHandler<SettingPanel>("ButtonSound", &SettingPanel::ButtonSound);
  RegisterHandler<SettingPanel>("ButtonVibrate", &SettingPanel::ButtonVibrate);
  RegisterHandler<SettingPanel>("ButtonEventLog", &SettingPanel::ButtonEventLog);
  RegisterHandler<SettingPanel>("ButtonVehicle", &SettingPanel::ButtonVehicle);
  // No build switch surrounds the debug handlers, so they are registered in every build.
  RegisterHandler<SettingPanel>("DebugButtonAddSpeed", &SettingPanel::DebugButtonAddSpeed);
  RegisterHandler<SettingPanel>("DebugButtonReduceSpeed", &SettingPanel::DebugButtonReduceSpeed);
  RegisterHandler<SettingPanel>("DebugButtonAddShock", &SettingPanel::DebugButtonAddShock);
  RegisterHandler<SettingPanel>("DebugButtonReduceShock", &SettingPanel::DebugButtonReduceShock);
  RegisterHandler<SettingPanel>("ButtonTuning", &SettingPanel::ButtonTuning);
  ComponentRegistry::Register<EndPanel>("EndPanel");
  ComponentRegistry::Register<SaveNotice>("SaveNotice");
  ComponentRegistry::Register<KnivesPanel>("KnivesPanel");
  ComponentRegistry::Register<UIKnivesItem>("UIKnivesItem");
  ComponentRegistry::Register<NewKnifeUnlock>("NewKnifeUnlock");
  ComponentRegistry::Register<RewardedAdPanel>("RewardedAdPanel");
  ComponentRegistry::Register<SDKManager>("SDKManager");
  ComponentRegistry::Register<AttributionSDK>("AttributionSDK");
  ComponentRegistry::Register<AttributionCallbacks>("AttributionCallbacks");
  RegisterHandler<EndPanel>("ButtonReStart", &EndPanel::ButtonReStart);
  RegisterHandler<EndPanel>("ButtonRaceTrackAgain", &EndPanel::ButtonRaceTrackAgain);
  RegisterHandler<KnivesPanel>("ButtonClose", &KnivesPanel::ButtonClose);
  // These two belong to UIKnivesItem and not to KnivesPanel, so a button that names them has to be
  // matched with the item's class.
  RegisterHandler<UIKnivesItem>("ButtonKnife", &UIKnivesItem::ButtonKnife);
  RegisterHandler<UIKnivesItem>("ButtonWatchAds", &UIKnivesItem::ButtonWatchAds);
  RegisterHandler<NewKnifeUnlock>("ButtonNewKnifeOK", &NewKnifeUnlock::ButtonNewKnifeOK);
  RegisterHandler<NewKnifeUnlock>("ButtonClose", &NewKnifeUnlock::ButtonClose);
  RegisterHandler<RewardedAdPanel>("ButtonAdSkip", &RewardedAdPanel::ButtonAdSkip);
  RegisterHandler<RewardedAdPanel>("ButtonAdClose", &RewardedAdPanel::ButtonAdClose);
  ComponentRegistry::Register<ComfortPanel>("ComfortPanel");
  ComponentRegistry::Register<HudScale>("HudScale");
  RegisterHandler<ComfortPanel>("ButtonComfort", &ComfortPanel::ButtonComfort);
  // Unlike the panels that share the name ButtonClose, this one closes under a name of its own,
  // and the data has to use that longer name.
  RegisterHandler<ComfortPanel>("ButtonComfortClose", &ComfortPanel::ButtonComfortClose);
  RegisterHandler<ComfortPanel>("ButtonSteerSlide", &ComfortPanel::ButtonSteerSlide);
  RegisterHandler<ComfortPanel>("ButtonSteerSmoothing", &ComfortPanel::ButtonSteerSmoothing);
  RegisterHandler<ComfortPanel>("ButtonReduceMotion", &ComfortPanel::ButtonReduceMotion);
  RegisterHandler<ComfortPanel>("ButtonHudScale", &ComfortPanel::ButtonHudScale);
  RegisterHandler<ComfortPanel>("ButtonColourMode", &ComfortPanel::ButtonColourMode);
  RegisterHandler<ComfortPanel>("ButtonTextScale", &ComfortPanel::ButtonTextScale);
  RegisterHandler<ComfortPanel>("ButtonMsaa", &ComfortPanel::ButtonMsaa);
  RegisterHandler<ComfortPanel>("ButtonRenderScale", &ComfortPanel::ButtonRenderScale);
  ComponentRegistry::Register<PanelTextScale>("PanelTextScale");
  // The one call here that names no component or handler. It sits among the registrations, so it
  // too has run before Game::Boot loads any templates, and it runs again whenever the registration
  // does.
  ColourModes::Install();
  ComponentRegistry::Register<PausePanel>("PausePanel");
  // Pausing and resuming are two separate handlers of the same class, not one that toggles.
  // ButtonPauseSettings is likewise separate from MenuPanel's ButtonSetting, so a change to how
  // one opens the settings does not by itself reach the other.
  RegisterHandler<PausePanel>("ButtonPause", &PausePanel::ButtonPause);
  RegisterHandler<PausePanel>("ButtonResume", &PausePanel::ButtonResume);
  RegisterHandler<PausePanel>("ButtonPauseRestart", &PausePanel::ButtonPauseRestart);
  RegisterHandler<PausePanel>("ButtonPauseMenu", &PausePanel::ButtonPauseMenu);
  RegisterHandler<PausePanel>("ButtonPauseSettings", &PausePanel::ButtonPauseSettings);
}

}  // namespace swathe
