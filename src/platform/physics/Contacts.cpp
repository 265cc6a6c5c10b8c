// Contacts (see Contacts.hpp).
//
// Ordering rules, so that a run repeats exactly and hooks never reach a
// collider that is gone:
//   1. Contacts are collected once per step, after the step's poses are
//      written back to the transforms; a pair's relative velocity is that of
//      the bodies before the step.
//   2. A pair is keyed by its two colliders' registration serials (the smaller
//      one is side a) and whether it is a trigger pair. Records are sorted by
//      that key, so hooks go out in registration order and never in Bullet's
//      manifold order (which follows memory addresses). The points of one pair
//      found in several manifolds are merged, at most four.
//   3. One merge of the step before's sorted list with this step's sends, in
//      key order: exit for a pair only in the old list, enter for a pair only
//      in the new one, stay for a pair in both.
//   4. Within a pair, side a hears first, then side b. On each side, the
//      components of the collider's own object come first, then those of its
//      body's object when the collider sits on a child of the body; in each
//      object, in component order.
//   5. Receivers are listed before the first call on an object, so a component
//      added inside a hook hears nothing until the next step. Before each call
//      the receiver must still be active, enabled and alive, and the other
//      collider must still hold the registration the pair saw; otherwise the
//      rest of that pair's hooks are dropped. A pair that ends because a side
//      left the world therefore gets no exit hook.
//   6. Hooks may add or remove colliders and bodies: the lists walked here are
//      this object's own, swapped out before the first hook.
#include "platform/physics/Contacts.hpp"

#include <algorithm>

#include "platform/physics/Collider.hpp"
#include "platform/physics/Rigidbody.hpp"
#include "platform/scene/GameObject.hpp"

namespace swathe::physics_detail {

namespace {

// A solid contact counts once the shapes are this close (metres); a trigger
// only when they really overlap.
constexpr float kSolidTouchDistance = 0.01f;

Vec3 BodyVelocity(const ColliderState* s) { return s->body ? s->body->preVelocity : Vec3(0); }

// True when the object and all its parents are live (not waiting to be destroyed).
bool Receives(const GameObject* g) {
  if (!g->activeInHierarchy()) return false;
  for (const GameObject* p = g; p; p = p->parent())
    if (p->destroyPending()) return false;
  return true;
}

}  // namespace

void Contacts::Collect(btCollisionDispatcher& dispatcher) {
  current.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& cp = m->getContactPoint(j);
      ColliderState* sa = ResolveCollider(m->getBody0(), cp.m_index0);
      ColliderState* sb = ResolveCollider(m->getBody1(), cp.m_index1);
      if (!sa || !sb || sa == sb) continue;
      const bool trigger = sa->trigger || sb->trigger;
      const float d = cp.getDistance();
      if (trigger ? !(d < 0) : !(d < kSolidTouchDistance)) continue;
      Vec3 normal = ToVec(cp.m_normalWorldOnB);  // from b toward a
      if (sa->serial > sb->serial) {
        std::swap(sa, sb);
        normal = -normal;
      }
      ContactRecord* r = nullptr;
      if (!current.empty() && current.back().a == sa->serial && current.back().b == sb->serial &&
          current.back().trigger == trigger) {
        r = &current.back();
      } else {
        current.emplace_back();
        r = &current.back();
        r->a = sa->serial;
        r->b = sb->serial;
        r->trigger = trigger;
        r->ca = sa->collider;
        r->cb = sb->collider;
        r->relativeVelocity = BodyVelocity(sa) - BodyVelocity(sb);
      }
      if (!trigger && r->count < 4) {
        ContactPoint& p = r->points[r->count++];
        p.point = ToVec((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
        p.normal = normal;
        p.separation = d;
      }
    }
  }
  std::sort(current.begin(), current.end());
  // Merge the records of one pair that came from several manifolds.
  size_t out = 0;
  for (size_t i = 0; i < current.size(); ++i) {
    if (out > 0 && current[out - 1].SameKey(current[i])) {
      ContactRecord& dst = current[out - 1];
      for (int k = 0; k < current[i].count && dst.count < 4; ++k)
        dst.points[dst.count++] = current[i].points[k];
      continue;
    }
    if (out != i) current[out] = current[i];
    ++out;
  }
  current.resize(out);
}

// The collider behind a reference, if it is still the registration the pair saw.
Collider* Contacts::Live(const Ref<Collider>& ref, uint64_t serial) {
  Collider* c = ref.Get();
  return c && c->link_.state && c->link_.state->serial == serial ? c : nullptr;
}

void Contacts::Deliver(HookKind kind, const ContactRecord& r) {
  Collider* a = Live(r.ca, r.a);
  Collider* b = Live(r.cb, r.b);
  if (!a || !b) return;
  DeliverSide(kind, r, a, r.cb, r.b, false);
  if (!Live(r.ca, r.a)) return;
  b = Live(r.cb, r.b);
  if (!b) return;
  DeliverSide(kind, r, b, r.ca, r.a, true);
}

// Hooks for the collider `self` about `otherRef`; flip: self is the record's b.
void Contacts::DeliverSide(HookKind kind, const ContactRecord& r, Collider* self,
                           const Ref<Collider>& otherRef, uint64_t otherSerial, bool flip) {
  GameObject* objects[2] = {self->gameObject(), nullptr};
  if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != objects[0])
    objects[1] = rb->gameObject();
  // Only components that override this hook are called; most pairs (a trigger
  // and the ground under a body, say) have none on a side.
  const uint32_t need = kind == HookKind::Stay
                            ? (r.trigger ? kHookTriggerStay : kHookCollisionStay)
                            : (r.trigger ? kHookTriggerEnterExit : kHookCollisionEnterExit);
  auto listens = [need](const GameObject* g) {
    if (!g) return false;
    for (const auto& c : g->components())
      if (c->hookMask() & need) return true;
    return false;
  };
  if (!listens(objects[0]) && !listens(objects[1])) return;
  Ref<GameObject> targets[2] = {objects[0], objects[1]};
  Collision collision;
  if (!r.trigger) {
    collision.relativeVelocity = flip ? -r.relativeVelocity : r.relativeVelocity;
    if (kind != HookKind::Exit) {
      collision.contactCount = r.count;
      for (int i = 0; i < r.count; ++i) {
        collision.contacts[i] = r.points[i];
        if (flip) collision.contacts[i].normal = -collision.contacts[i].normal;
      }
    } else {
      collision.relativeVelocity = Vec3(0);
    }
  }
  for (const Ref<GameObject>& target : targets) {
    GameObject* g = target.Get();
    if (!g || !Receives(g)) continue;
    const size_t first = receivers.size();
    for (const auto& c : g->components())
      if (c->hookMask() & need) receivers.emplace_back(c.get());
    const size_t last = receivers.size();
    for (size_t i = first; i < last; ++i) {
      Collider* other = Live(otherRef, otherSerial);
      if (!other) break;
      Component* c = receivers[i].Get();
      if (!c || !c->isActiveAndEnabled() || !Receives(g)) continue;
      if (r.trigger) {
        switch (kind) {
          case HookKind::Enter:
            c->OnTriggerEnter(*other);
            break;
          case HookKind::Stay:
            c->OnTriggerStay(*other);
            break;
          case HookKind::Exit:
            c->OnTriggerExit(*other);
            break;
        }
      } else {
        collision.collider = other;
        collision.rigidbody = other->attachedRigidbody();
        collision.gameObject = other->gameObject();
        switch (kind) {
          case HookKind::Enter:
            c->OnCollisionEnter(collision);
            break;
          case HookKind::Stay:
            c->OnCollisionStay(collision);
            break;
          case HookKind::Exit:
            c->OnCollisionExit(collision);
            break;
        }
      }
    }
    receivers.resize(first);
  }
}

void Contacts::Dispatch() {
  // Hooks may register or remove colliders; they never touch these lists.
  std::vector<ContactRecord> now;
  now.swap(current);
  size_t i = 0, j = 0;
  while (i < previous.size() || j < now.size()) {
    if (j == now.size() || (i < previous.size() && previous[i] < now[j])) {
      Deliver(HookKind::Exit, previous[i++]);
    } else if (i == previous.size() || now[j] < previous[i]) {
      Deliver(HookKind::Enter, now[j++]);
    } else {
      Deliver(HookKind::Stay, now[j]);
      ++i;
      ++j;
    }
  }
  previous.swap(now);
  current.swap(now);
}

}  // namespace swathe::physics_detail
