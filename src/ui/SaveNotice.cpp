#include "ui/SaveNotice.hpp"

#include "platform/store/Store.hpp"

namespace swathe {

void SaveNotice::Fields(FieldVisitor& v) { v("notice", notice); }

void SaveNotice::Start() {
  shown_ = !Store::Main().SaveFailing();  // forces the first Refresh to set the object
  Refresh();
}

void SaveNotice::Update() { Refresh(); }

void SaveNotice::Refresh() {
  const bool failing = Store::Main().SaveFailing();
  if (failing == shown_) return;
  shown_ = failing;
  if (GameObject* g = notice.Get()) g->SetActive(failing);
}

}  // namespace swathe
