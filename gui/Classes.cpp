#include "gui/Classes.h"

#include <algorithm>
#include <utility>

#include "rtl/Rtl.h"

namespace gui {

namespace {

// One GUI thread: the nesting of handler scopes, and what was released inside them. An entry
// becomes null when its component goes before the outermost scope ends (its owner took it).
int gHandlerDepth = 0;
std::vector<TComponent*>& ReleasedComponents() {
  static std::vector<TComponent*> released;
  return released;
}

}  // namespace

THandlerScope::THandlerScope() { ++gHandlerDepth; }

THandlerScope::~THandlerScope() {
  if (gHandlerDepth == 1) {
    // Still inside the scope while freeing: what a destroy handler releases joins the list and
    // is freed by this loop too, and a scope opened meanwhile does not free anything itself.
    auto& released = ReleasedComponents();
    for (std::size_t i = 0; i < released.size(); ++i)
      if (TComponent* component = std::exchange(released[i], nullptr)) component->Free();
    released.clear();
  }
  --gHandlerDepth;
}

bool THandlerScope::Running() { return gHandlerDepth > 0; }

TComponent::~TComponent() {
  if (FReleased) {
    auto& released = ReleasedComponents();
    std::replace(released.begin(), released.end(), this, static_cast<TComponent*>(nullptr));
  }
  FDestroying = true;
  DestroyComponents();
  // Tell everyone who watches us, and stop watching others.
  auto links = std::move(FFreeNotifies);
  for (TComponent* other : links) {
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, TOperation::opRemove);
  }
}

TComponent* TComponent::Components(int index) const {
  rtl::InRange(index, 0, ComponentCount() - 1);
  CloseHoles();
  return FComponents[static_cast<std::size_t>(index)].get();
}

void TComponent::CloseHoles() const {
  if (FHoles == 0) return;
  std::erase(FComponents, nullptr);
  FHoles = FLeadingHoles = 0;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  CloseHoles();
  FComponents.push_back(std::move(component));
}

std::unique_ptr<TComponent> TComponent::ExtractComponent(TComponent* component) {
  const auto live = FComponents.begin() + static_cast<std::ptrdiff_t>(FLeadingHoles);
  auto it = std::find_if(live, FComponents.end(),
                         [component](const std::unique_ptr<TComponent>& owned) { return owned.get() == component; });
  if (it == FComponents.end()) return nullptr;
  std::unique_ptr<TComponent> item = std::move(*it);
  if (it + 1 == FComponents.end()) {
    FComponents.pop_back();
    return item;
  }
  ++FHoles;
  if (it == live) ++FLeadingHoles;
  return item;
}

void DestroyOwned(std::unique_ptr<TComponent> component) {
  if (!component) return;
  component->FDestroying = true;
  component->BeforeDestruction();
  component.reset();
}

void TComponent::Free() {
  if (FOwner != nullptr) {
    DestroyOwned(FOwner->ExtractComponent(this));
  }
  // Not owned: the creator's unique_ptr holds it, and only that may delete it.
}

void TComponent::Release() {
  if (FOwner == nullptr || FReleased || FDestroying) return;
  if (!THandlerScope::Running()) {
    Free();
    return;
  }
  FReleased = true;
  ReleasedComponents().push_back(this);
  Retire();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> item = std::move(FComponents.back());
    FComponents.pop_back();
    if (item) {
      DestroyOwned(std::move(item));
    } else {
      --FHoles;
      FLeadingHoles = std::min(FLeadingHoles, FComponents.size());
    }
  }
}

void TComponent::FreeNotification(TComponent* observer) {
  if (observer == nullptr || observer == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), observer) == FFreeNotifies.end())
    FFreeNotifies.push_back(observer);
  auto& theirs = observer->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* observer) {
  if (observer == nullptr) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), observer), FFreeNotifies.end());
  auto& theirs = observer->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace gui
