// Contacts: the pairs in contact after a step, recorded from Bullet's
// manifolds, compared with those of the step before, and the enter/stay/exit
// hooks that come of it delivered to both sides. The ordering rules are
// written at the top of Contacts.cpp.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsInternal.hpp"
#include "platform/scene/Handle.hpp"

namespace swathe::physics_detail {

struct ContactRecord {
  uint64_t a = 0, b = 0;  // serials, a < b
  bool trigger = false;
  Ref<Collider> ca, cb;
  int count = 0;
  ContactPoint points[4];          // normals point from b toward a
  Vec3 relativeVelocity{0, 0, 0};  // a's body minus b's

  bool operator<(const ContactRecord& o) const {
    return std::tie(a, b, trigger) < std::tie(o.a, o.b, o.trigger);
  }
  bool SameKey(const ContactRecord& o) const {
    return a == o.a && b == o.b && trigger == o.trigger;
  }
};

class Contacts {
 public:
  // Records the pairs in contact now, from the dispatcher's manifolds.
  void Collect(btCollisionDispatcher& dispatcher);
  // Sends the hooks: what changed since the last Dispatch, and what stayed.
  void Dispatch();
  // Pairs in contact after the last Dispatch.
  size_t pairCount() const { return previous.size(); }

 private:
  enum class HookKind : uint8_t { Enter, Stay, Exit };

  static Collider* Live(const Ref<Collider>& ref, uint64_t serial);
  void Deliver(HookKind kind, const ContactRecord& r);
  void DeliverSide(HookKind kind, const ContactRecord& r, Collider* self,
                   const Ref<Collider>& otherRef, uint64_t otherSerial, bool flip);

  std::vector<ContactRecord> previous, current;
  std::vector<Ref<Component>> receivers;
};

}  // namespace swathe::physics_detail
