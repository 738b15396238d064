#include "Classes.h"

#include <algorithm>

#include "Rtl.h"

namespace gui {

TComponent::~TComponent() {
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
  return FComponents[static_cast<std::size_t>(index)];
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  FComponents.push_back(component.get());  // if this throws, the unique_ptr still owns it
  component.release();
}

std::unique_ptr<TComponent> TComponent::ExtractComponent(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it == FComponents.end()) return nullptr;
  FComponents.erase(it);
  return std::unique_ptr<TComponent>(component);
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

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> item(FComponents.back());
    FComponents.pop_back();
    DestroyOwned(std::move(item));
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
