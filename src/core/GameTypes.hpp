// Types shared across the game: the race state and the crop kind of a race.
#pragma once

#include "platform/scene/Fields.hpp"

namespace swathe {

enum class E_GameState { ReadyGame = 0, RunGame = 1, PauseGame = 2, OverGame = 3 };

enum class GameType {
  TypeGrass = 0,
  TypeFlower = 1,
  TypeRice = 2,
  TypeBluegrass = 3,
  TypeCactus = 4,
  TypeSunflower = 5
};

template <>
struct EnumNames<E_GameState> {
  static constexpr const char* names[] = {"ReadyGame", "RunGame", "PauseGame", "OverGame"};
};

template <>
struct EnumNames<GameType> {
  static constexpr const char* names[] = {"TypeGrass",     "TypeFlower", "TypeRice",
                                          "TypeBluegrass", "TypeCactus", "TypeSunflower"};
};

}  // namespace swathe
