/*
 * Builds the roadside scenery from boxes, blades and lathed profiles, and registers each item
 * under a name. Every item has one builder function that writes into the MeshBuilder it is given,
 * and small helpers supply the round parts, the ground patch and the shared tree shape.
 * RegisterSceneryMeshes() pairs builders with names purely by position. Ground pieces are tilted
 * to the track's slope while what stands on them stays upright. The water wheel and the windmill
 * sails are meshes of their own, modelled round their axles, so that they can turn apart from
 * their supports. No builder keeps state or uses random numbers, so each gives the same mesh every
 * time.
 */
#include "art/SceneryMeshes.hpp"

#include <cmath>
#include <iterator>
#include <vector>

#include "platform/render/Meshes.hpp"

namespace swathe {
namespace {

constexpr float kPi = 3.14159265f;
// A fall of one unit in six: the tangent of this angle is 1/6.
constexpr float kSlopeDegrees = 9.4623f;
constexpr int kRound = 8;  // sides of round parts: faceted on purpose

Color Rgb(int hex) {
  return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
               1.0f};
}

const Quat kUpright(1, 0, 0, 0);
Quat Turn(float deg, const Vec3& axis) { return glm::angleAxis(glm::radians(deg), axis); }
// A positive turn about x lowers the +z side, so the ground falls toward +z and rises toward -z.
const Quat kSlope = Turn(kSlopeDegrees, Vec3(1, 0, 0));

// Closed cylinder standing on `base` (turned by `rot` about its base).
void Cylinder(MeshBuilder& b, const Vec3& base, float r, float h, const Color& c,
              const Quat& rot = kUpright, const Color* top = nullptr) {
  // The profile lists radius and height, and starts and ends on the axis, which closes both ends.
  // A null top reuses c for the whole cylinder.
  b.Lathe({{0, 0}, {r, 0}, {r, h}, {0, h}}, kRound, base, rot, c, top ? *top : c);
}

void Cone(MeshBuilder& b, const Vec3& base, float r, float h, const Color& c, int sides = kRound,
          const Quat& rot = kUpright) {
  b.Lathe({{0, 0}, {r, 0}, {0, h}}, sides, base, rot, c, c);
}

// A ball of radius r (squashed to `squash` of its height) centred on `centre`.
void Ball(MeshBuilder& b, const Vec3& centre, float r, const Color& c, float squash = 1,
          const Color* top = nullptr) {
  std::vector<Vec2> profile;
  // Five profile points from pole to pole, 45 degrees apart; squash scales the heights only, so
  // the ball keeps its full radius at the middle.
  for (int i = 0; i <= 4; ++i) {
    const float a = -kPi / 2 + kPi * i / 4.0f;
    profile.push_back({r * std::cos(a), r * squash * std::sin(a)});
  }
  // In float, the cosine at the poles comes out as a tiny non-zero value. Setting it to exactly 0
  // puts both ends on the axis and closes the ball.
  profile.front().x = 0;
  profile.back().x = 0;
  b.Lathe(profile, kRound, centre, kUpright, c, top ? *top : c);
}

// A flat disc on the slope: the ground the item stands on.
void Patch(MeshBuilder& b, float r, const Color& c) {
  // A very shallow cone rather than a true disc: its rim lies 0.02 below the origin's slope plane
  // and its centre rises about 0.01 above it.
  b.Lathe({{0, 0}, {r, 0}, {0, 0.03f}}, 10, Vec3(0, -0.02f, 0), kSlope, c, c);
}

void Tree(MeshBuilder& b, const Color& crown, const Color& light, float scale) {
  const Color bark = Rgb(0x7A4E2A);
  // The trunk starts 0.3 below the origin so that its foot stays buried where the slope falls
  // away. At scale 1 it ends at 1.6, inside the main crown ball, whose underside is at about 1.28.
  Cylinder(b, {0, -0.3f, 0}, 0.24f * scale, 1.9f * scale, bark);
  Ball(b, {0, 2.4f * scale, 0}, 1.25f * scale, crown, 0.9f, &light);
  Ball(b, {0.75f * scale, 1.95f * scale, 0.3f * scale}, 0.85f * scale, crown, 0.9f, &light);
  Ball(b, {-0.7f * scale, 2.05f * scale, -0.25f * scale}, 0.9f * scale, crown, 0.9f, &light);
}

// ---- meadow ----

void Oak(MeshBuilder& b) {
  Patch(b, 1.8f, Rgb(0x4E9E33));
  Tree(b, Rgb(0x2F8A30), Rgb(0x5CC24A), 1.0f);
}

void Pine(MeshBuilder& b) {
  Patch(b, 1.5f, Rgb(0x4E9E33));
  Cylinder(b, {0, -0.3f, 0}, 0.2f, 1.1f, Rgb(0x6B4226));
  const Color dark = Rgb(0x1F6E34);
  // Each cone starts below the tip of the one before (0.6 to 2.5, 1.5 to 3.2, 2.4 to 3.8), so the
  // tiers overlap with no gap between them.
  Cone(b, {0, 0.6f, 0}, 1.35f, 1.9f, dark);
  Cone(b, {0, 1.5f, 0}, 1.05f, 1.7f, Rgb(0x2A8040));
  Cone(b, {0, 2.4f, 0}, 0.72f, 1.4f, Rgb(0x38994C));
}

void HayBales(MeshBuilder& b) {
  Patch(b, 2.2f, Rgb(0xB9C65A));
  const Color straw = Rgb(0xE2B84E), end = Rgb(0xC89632);
  // A quarter turn about z sends the cylinder's axis toward -x, so a bale placed at x = 0.55 with
  // length 1.1 ends at -0.55 and is centred.
  const Quat lying = Turn(90, Vec3(0, 0, 1));
  // Round bales on their sides, the third on top of the two.
  Cylinder(b, {0.55f, 0.6f, 0}, 0.6f, 1.1f, straw, lying, &end);
  Cylinder(b, {0.55f, 0.6f, 1.3f}, 0.6f, 1.1f, straw, lying, &end);
  // The upper bale rests in the hollow: it is 1.0 higher and 0.65 along from each lower one, about
  // 1.19 between centres, just under two radii (1.2).
  Cylinder(b, {0.55f, 1.6f, 0.65f}, 0.6f, 1.1f, straw, lying, &end);
}

// ---- flower fields ----

void BlossomTree(MeshBuilder& b) {
  Patch(b, 1.8f, Rgb(0x5FAE45));
  Tree(b, Rgb(0xF07AB0), Rgb(0xFFD1E6), 0.9f);
}

void Beehives(MeshBuilder& b) {
  Patch(b, 1.9f, Rgb(0x6DBA4C));
  const Color white = Rgb(0xF3F0E4), roof = Rgb(0x8A5A3A), stand = Rgb(0x5A3A22);
  for (int i = 0; i < 2; ++i) {
    const float x = i == 0 ? -0.6f : 0.6f;
    b.Box({x, 0.2f, 0}, {0.45f, 0.2f, 0.4f}, kUpright, stand);
    b.Box({x, 0.62f, 0}, {0.38f, 0.22f, 0.34f}, kUpright, white);
    b.Box({x, 1.06f, 0}, {0.38f, 0.2f, 0.34f}, kUpright, Rgb(0xF4D35E));
    b.Box({x, 1.31f, 0}, {0.45f, 0.05f, 0.42f}, kUpright, roof);
  }
}

void FlowerBed(MeshBuilder& b) {
  Patch(b, 2.0f, Rgb(0x5FAE45));
  b.Box({0, 0.15f, 0}, {1.5f, 0.3f, 0.7f}, kUpright, Rgb(0x8B5A2B));
  const int palette[] = {0xFF4F6A, 0xFFD21F, 0xB04FFF, 0xFFFFFF, 0xFF8A1F};
  for (int i = 0; i < 10; ++i) {
    const float x = -1.25f + 0.28f * i;
    // Flowers alternate between two rows. The palette has five colours, an odd number, so the two
    // flowers of one colour, five places apart, fall in opposite rows.
    const float z = (i % 2 == 0) ? -0.3f : 0.3f;
    b.Box({x, 0.6f, z}, {0.03f, 0.18f, 0.03f}, kUpright, Rgb(0x2F8F2F));
    Ball(b, {x, 0.82f, z}, 0.16f, Rgb(palette[i % 5]));
  }
}

// ---- rice fields ----

void Paddy(MeshBuilder& b) {
  // A flooded terrace on the slope: a low earth dike round still water, shoots in rows.
  const Color dike = Rgb(0x8C6A3C), water = Rgb(0x5FA8C9);
  b.Box({0, 0.05f, 0}, {2.0f, 0.12f, 1.6f}, kSlope, dike);
  b.Box({0, 0.1f, 0}, {1.8f, 0.1f, 1.4f}, kSlope, water);
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 6; ++k) {
      const float x = -1.4f + 0.56f * k, z = -1.05f + 0.7f * row;
      // Turning the whole position by the slope keeps each clump's foot on the tilted water
      // surface. The tips are added afterwards without the turn, so the shoots grow straight up.
      const Vec3 base = kSlope * Vec3(x, 0.2f, z);
      b.Blade(base, base + Vec3(0.08f, 0.5f, 0), 0.09f, Rgb(0x3F9A2A), Rgb(0xA8E05A));
      b.Blade(base, base + Vec3(-0.1f, 0.45f, 0.05f), 0.09f, Rgb(0x3F9A2A), Rgb(0xA8E05A));
    }
  }
}

void WaterWheelFrame(MeshBuilder& b) {
  Patch(b, 2.2f, Rgb(0x5FA8C9));
  const Color wood = Rgb(0x7A5230);
  // Two posts either side of the wheel (which turns about x at (0, 1.5, 0)),
  // and the flume that feeds it from above.
  for (float x : {-0.75f, 0.75f}) b.Box({x, 0.8f, 0}, {0.1f, 0.9f, 0.12f}, kUpright, wood);
  // The axle runs from post to post. The posts' inner faces are at x = 0.65 and the wheel's
  // paddles reach 0.5, which leaves 0.15 free on each side.
  b.Box({0, 1.55f, 0}, {0.85f, 0.06f, 0.06f}, kUpright, wood);
  b.Box({0, 2.95f, -1.3f}, {0.25f, 0.08f, 1.2f}, kUpright, wood);
  b.Box({0, 3.02f, -1.3f}, {0.18f, 0.03f, 1.2f}, kUpright, Rgb(0x7FC4E0));
  b.Box({0, 1.5f, -2.5f}, {0.12f, 1.5f, 0.12f}, kUpright, wood);
}

void WaterWheel(MeshBuilder& b) {
  const Color wood = Rgb(0x9A6B3C), dark = Rgb(0x5A3A22);
  // The opposite quarter turn to the hay bales': the axis goes toward +x, so the hub runs from
  // -0.6 to 0.6.
  const Quat alongX = Turn(-90, Vec3(0, 0, 1));
  Cylinder(b, {-0.6f, 0, 0}, 0.18f, 1.2f, dark, alongX);
  // Rim rings and paddles round the hub, in the y-z plane.
  const int paddles = 10;
  for (int i = 0; i < paddles; ++i) {
    const float a = 2 * kPi * i / paddles;
    // One turn of 36 degrees per step, used both to place each part and to orient it, so a paddle,
    // its spoke and its rim bars move as one piece.
    const Quat spin = Turn(glm::degrees(a), Vec3(1, 0, 0));
    b.Box(spin * Vec3(0, 1.15f, 0), {0.5f, 0.28f, 0.05f}, spin, wood);
    b.Box(spin * Vec3(0, 0.6f, 0), {0.04f, 0.6f, 0.04f}, spin, dark);
    // The rim is made of straight bars. Half a bar is 0.42 long, close to 1.3 * tan(18 degrees) =
    // 0.422, so ten of them just meet in a ring; another number of paddles needs another length.
    b.Box(spin * Vec3(0.46f, 1.3f, 0), {0.04f, 0.04f, 0.42f}, spin, dark);
    b.Box(spin * Vec3(-0.46f, 1.3f, 0), {0.04f, 0.04f, 0.42f}, spin, dark);
  }
}

void StiltHut(MeshBuilder& b) {
  Patch(b, 2.0f, Rgb(0x6FB0C8));
  const Color post = Rgb(0x5A3A22), wall = Rgb(0xC9A66B), thatch = Rgb(0xD9B25A);
  // Posts run from -0.2, under the ground, to 1.2, inside the floor slab that starts at 1.17.
  for (float x : {-0.9f, 0.9f})
    for (float z : {-0.8f, 0.8f}) b.Box({x, 0.5f, z}, {0.08f, 0.7f, 0.08f}, kUpright, post);
  b.Box({0, 1.25f, 0}, {1.1f, 0.08f, 1.0f}, kUpright, post);
  b.Box({0, 1.85f, 0}, {0.95f, 0.55f, 0.85f}, kUpright, wall);
  b.Box({0, 1.7f, -0.86f}, {0.25f, 0.4f, 0.02f}, kUpright, Rgb(0x3A2A1A));
  // With four sides the cone is a pyramid, and the 45 degree turn lines its flat sides up with the
  // walls. Its half width is then 1.75 * cos(45 degrees), about 1.24, which overhangs the walls on
  // every side.
  Cone(b, {0, 2.35f, 0}, 1.75f, 1.4f, thatch, 4, Turn(45, kVecUp));
}

// ---- bluegrass pasture ----

void Paddock(MeshBuilder& b) {
  Patch(b, 2.4f, Rgb(0x4FA06A));
  const Color white = Rgb(0xF5F5F0);
  // A stretch of white plank fence, a corner of a horse paddock.
  for (int i = 0; i < 4; ++i) {
    const float z = -1.8f + 1.2f * i;
    // Only the foot follows the slope, and the lift is added straight up, so the posts stay
    // vertical. At z = 1.8 the foot is about 0.3 below the origin.
    b.Box(kSlope * Vec3(0, 0, z) + Vec3(0, 0.55f, 0), {0.08f, 0.65f, 0.08f}, kUpright, white);
  }
  // Rails are tilted as a whole, which keeps them parallel to the ground and at the same height on
  // each post.
  for (float h : {0.45f, 0.8f, 1.1f}) b.Box(Vec3(0.1f, h, 0), {0.03f, 0.07f, 1.85f}, kSlope, white);
  Ball(b, {-1.0f, 0.3f, 0.4f}, 0.5f, Rgb(0x3C8F5A), 0.7f);
}

void Silo(MeshBuilder& b) {
  Patch(b, 2.0f, Rgb(0x4FA06A));
  const Color metal = Rgb(0xC8CED6), band = Rgb(0x8A96A3);
  Cylinder(b, {0, -0.2f, 0}, 1.1f, 4.4f, metal);
  // Bands are 0.03 wider than the wall, so they stand out from it instead of sharing its surface.
  for (float y : {1.0f, 2.2f, 3.4f}) Cylinder(b, {0, y, 0}, 1.13f, 0.12f, band);
  // The dome is centred exactly at the cylinder's top (-0.2 + 4.4 = 4.2), so its lower half is
  // hidden inside.
  Ball(b, {0, 4.2f, 0}, 1.1f, Rgb(0x5C7FA8), 0.6f);
  b.Box({1.05f, 2.2f, 0}, {0.05f, 2.2f, 0.18f}, kUpright, band);
}

void BlueTree(MeshBuilder& b) {
  Patch(b, 1.8f, Rgb(0x4FA06A));
  Tree(b, Rgb(0x2E7D6B), Rgb(0x6FC7C0), 1.1f);
}

// ---- cactus desert ----

const Color kSand = Rgb(0xE3C27D);

void Saguaro(MeshBuilder& b) {
  Patch(b, 2.6f, kSand);
  const Color green = Rgb(0x3C8A3A), light = Rgb(0x6CB85A);
  Cylinder(b, {0, -0.2f, 0}, 0.32f, 3.2f, green, kUpright, &light);
  Ball(b, {0, 3.0f, 0}, 0.32f, light);
  // Arms: out, then up.
  const Quat out = Turn(-90, Vec3(0, 0, 1));
  // The arm starts inside the trunk (0.2 against a radius of 0.32) and ends at x = 0.85, beyond
  // the axis of the upright part at 0.75, so both joints are buried. The other arm mirrors this
  // with smaller sizes.
  Cylinder(b, {0.2f, 1.3f, 0}, 0.2f, 0.65f, green, out);
  Cylinder(b, {0.75f, 1.3f, 0}, 0.2f, 1.1f, green, kUpright, &light);
  Ball(b, {0.75f, 2.4f, 0}, 0.2f, light);
  Cylinder(b, {-0.2f, 1.9f, 0}, 0.18f, 0.55f, green, Turn(90, Vec3(0, 0, 1)));
  Cylinder(b, {-0.65f, 1.9f, 0}, 0.18f, 0.8f, green, kUpright, &light);
  Ball(b, {-0.65f, 2.7f, 0}, 0.18f, light);
}

void Rocks(MeshBuilder& b) {
  Patch(b, 2.6f, kSand);
  b.Box({0, 0.45f, 0}, {0.9f, 0.7f, 0.8f}, Turn(20, Vec3(0.3f, 1, 0.2f)), Rgb(0xB5653A));
  b.Box({1.1f, 0.25f, 0.5f}, {0.5f, 0.4f, 0.45f}, Turn(-35, Vec3(0.2f, 1, -0.4f)), Rgb(0xC97B48));
  b.Box({-0.9f, 0.2f, -0.6f}, {0.4f, 0.3f, 0.35f}, Turn(50, Vec3(-0.3f, 1, 0.1f)), Rgb(0x9E5530));
  b.Box({0.1f, 1.2f, 0.1f}, {0.5f, 0.3f, 0.45f}, Turn(-15, Vec3(0.1f, 1, 0.3f)), Rgb(0xD08A55));
}

void BarrelCacti(MeshBuilder& b) {
  Patch(b, 2.2f, kSand);
  const Color green = Rgb(0x4E9A3E), light = Rgb(0x86C86A);
  const struct {
    float x, z, r;
  } cacti[] = {{0, 0, 0.55f}, {0.9f, 0.5f, 0.38f}, {-0.8f, 0.3f, 0.42f}, {0.2f, -0.9f, 0.3f}};
  for (const auto& c : cacti) {
    // Centred at 0.8r with a half height of 1.1r, each ball sinks 0.3r into the ground and tops
    // out at 1.9r. The flower at 1.95r spans 1.8r to 2.1r, so it is rooted in the top whatever the
    // size.
    Ball(b, {c.x, c.r * 0.8f, c.z}, c.r, green, 1.1f, &light);
    Ball(b, {c.x, c.r * 1.95f, c.z}, c.r * 0.3f, Rgb(0xFF5A8A), 0.5f);
  }
  b.Box({-1.4f, 0.1f, -0.8f}, {0.3f, 0.2f, 0.25f}, Turn(30, kVecUp), Rgb(0xC97B48));
}

// ---- sunflower farm ----

void Barn(MeshBuilder& b) {
  Patch(b, 3.0f, Rgb(0x8DB84A));
  const Color red = Rgb(0xC0392B), white = Rgb(0xF5F0E6), roof = Rgb(0x4A3A36);
  b.Box({0, 1.2f, 0}, {1.6f, 1.5f, 2.2f}, kUpright, red);
  // Gable roof along z.
  const float h = 2.7f, top = 3.9f, w = 1.75f, d = 2.35f;
  b.Quad({-w, h, -d}, {0, top, -d}, {0, top, d}, {-w, h, d}, roof);
  b.Quad({0, top, -d}, {w, h, -d}, {w, h, d}, {0, top, d}, roof);
  // The gables stand flush with the end walls and peak 0.1 under the ridge, which keeps them below
  // the roof.
  b.Triangle({-1.6f, h, -2.2f}, {1.6f, h, -2.2f}, {0, top - 0.1f, -2.2f}, red);
  b.Triangle({1.6f, h, 2.2f}, {-1.6f, h, 2.2f}, {0, top - 0.1f, 2.2f}, red);
  // The doors face down the track, with their white cross.
  b.Box({0, 0.9f, -2.22f}, {0.8f, 1.0f, 0.02f}, kUpright, Rgb(0x9C2A20));
  // Layers step outward: the wall is at z = -2.2, the door's front at -2.24 and the cross's front
  // at -2.27. Surfaces at equal depth would flicker.
  b.Box({0, 0.9f, -2.25f}, {0.85f, 0.06f, 0.02f}, kUpright, white);
  b.Box({0, 0.9f, -2.25f}, {0.06f, 1.0f, 0.02f}, kUpright, white);
  b.Box({0, 2.2f, -2.23f}, {0.3f, 0.25f, 0.02f}, kUpright, white);
}

void WindmillTower(MeshBuilder& b) {
  Patch(b, 1.8f, Rgb(0x8DB84A));
  b.Lathe({{0, 0}, {1.0f, 0}, {0.6f, 5.0f}, {0, 5.0f}}, kRound, Vec3(0, -0.2f, 0), kUpright,
          Rgb(0xE8E0D0), Rgb(0xF7F3EA));
  // The cap starts where the tower ends (-0.2 + 5.0 = 4.8) and is wider than its 0.6 top.
  Cone(b, {0, 4.8f, 0}, 0.85f, 1.0f, Rgb(0x7A3B2A));
  b.Box({0, 0.5f, -0.85f}, {0.3f, 0.5f, 0.1f}, Turn(-4.5f, Vec3(1, 0, 0)), Rgb(0x6B4226));
  // The hub the sails turn on, in front of the cap (toward -z, facing the driver).
  Cylinder(b, {0, 5.2f, -0.5f}, 0.15f, 0.5f, Rgb(0x5A3A22), Turn(-90, Vec3(1, 0, 0)));
}

void WindmillSails(MeshBuilder& b) {
  const Color frame = Rgb(0x6B4226), cloth = Rgb(0xF7F3EA);
  for (int i = 0; i < 4; ++i) {
    // Each arm and its cloth share one turn about z, so the cloth stays on the same side of its
    // arm all the way round. The cloth starts at 0.06, right at the arm's edge.
    const Quat spin = Turn(90.0f * i, Vec3(0, 0, 1));
    b.Box(spin * Vec3(0, 1.3f, 0), {0.06f, 1.3f, 0.04f}, spin, frame);
    b.Box(spin * Vec3(0.28f, 1.55f, 0.01f), {0.22f, 0.95f, 0.02f}, spin, cloth);
  }
  // Covers the point where the four arms cross at the axle.
  Ball(b, {0, 0, 0}, 0.2f, frame);
}

void Sunflowers(MeshBuilder& b) {
  Patch(b, 2.0f, Rgb(0x8DB84A));
  const Color stem = Rgb(0x3A9A2A), petals = Rgb(0xFFC61A), seeds = Rgb(0x5A3410);
  const struct {
    float x, z, h;
  } flowers[] = {{0, 0, 2.3f},
                 {0.7f, 0.4f, 1.9f},
                 {-0.6f, 0.5f, 2.0f},
                 {0.3f, -0.7f, 1.7f},
                 {-0.4f, -0.5f, 2.5f}};
  const Quat facing = Turn(-90, Vec3(1, 0, 0));  // heads turned toward -z
  for (const auto& f : flowers) {
    b.Box({f.x, f.h * 0.5f, f.z}, {0.04f, f.h * 0.5f, 0.04f}, kUpright, stem);
    b.Blade({f.x, f.h * 0.45f, f.z}, {f.x + 0.35f, f.h * 0.55f, f.z}, 0.2f, stem, Rgb(0x6CCB3A));
    Cone(b, {f.x, f.h, f.z - 0.02f}, 0.42f, 0.06f, petals, 12, facing);
    // The seed cone's tip reaches 0.13 in front of the stem's axis and the petal cone's only 0.08,
    // so the dark centre stays visible.
    Cone(b, {f.x, f.h, f.z - 0.05f}, 0.2f, 0.08f, seeds, 8, facing);
  }
}

}  // namespace

void RegisterSceneryMeshes() {
  using Make = void (*)(MeshBuilder&);
  const Make makers[] = {Oak,         Pine,  HayBales,        BlossomTree,   Beehives,
                         FlowerBed,   Paddy, WaterWheelFrame, WaterWheel,    StiltHut,
                         Paddock,     Silo,  BlueTree,        Saguaro,       Rocks,
                         BarrelCacti, Barn,  WindmillTower,   WindmillSails, Sunflowers};
  // Equal counts do not prove equal order: a builder moved in this list without its name in
  // kSceneryMeshes would appear under the wrong name.
  static_assert(std::size(makers) == kSceneryMeshes.size());
  for (size_t i = 0; i < kSceneryMeshes.size(); ++i) {
    const Make make = makers[i];
    MeshLibrary::Register(kSceneryMeshes[i], [make](MeshBuilder& b) { make(b); });
  }
}

}  // namespace swathe
