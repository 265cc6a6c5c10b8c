// SharedList<T>: a list field that copies of a component share. Template
// prototypes are copied thousands of times per segment; a list that only the
// data sets (a choice of looks, a set of effects) then costs every copy a
// reference count instead of a list of its own. Edit() gives the list to
// change and first makes it this copy's own when others share it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace swathe {

template <class T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  SharedList() = default;
  SharedList(std::initializer_list<T> items) : items_(std::make_shared<std::vector<T>>(items)) {}

  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t i) const { return (*items_)[i]; }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const std::vector<T>& items() const { return items_ ? *items_ : Empty(); }

  std::vector<T>& Edit() {
    if (!items_) {
      items_ = std::make_shared<std::vector<T>>();
    } else if (items_.use_count() > 1) {
      items_ = std::make_shared<std::vector<T>>(*items_);
    }
    return *items_;
  }

  // Whether both share one list (for tests).
  bool SharesWith(const SharedList& other) const { return items_ && items_ == other.items_; }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> empty;
    return empty;
  }
  std::shared_ptr<std::vector<T>> items_;
};

}  // namespace swathe
