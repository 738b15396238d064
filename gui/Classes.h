// The component layer: a small class library in the manner of a form designer's, just what the
// overlay and its keyboard need.
//
// Rules of the layer:
// - A component is created with Make<T>(owner, ...) and owned by that owner, which destroys what it
//   owns, last created first, when it is destroyed itself; Free() destroys one early. A component
//   made without an owner belongs to a std::unique_ptr of its creator.
// - Before a component is destroyed its BeforeDestruction runs, while the whole object still
//   exists; forms run their OnDestroy there.
// - Events are std::function members, called synchronously with the raising object as Sender;
//   an empty one is skipped.
// - An observer that keeps a plain pointer to a component it does not own asks for
//   FreeNotification and is told by Notification(c, opRemove) before c goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : FOwner(owner) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;

  // Creates a component owned by owner (which must not be null).
  template <class T, class... Args>
  static T* Make(TComponent* owner, Args&&... args) {
    auto item = std::make_unique<T>(owner, std::forward<Args>(args)...);
    T* raw = item.get();
    owner->InsertComponent(std::move(item));
    return raw;
  }

  // Destroys this component now; its owner forgets it. Never call it from inside one of the
  // component's own event handlers.
  void Free();

  // Runs once, before the destructor, while the whole object exists.
  virtual void BeforeDestruction() {}
  bool Destroying() const { return FDestroying; }

  void FreeNotification(TComponent* observer);
  void RemoveFreeNotification(TComponent* observer);

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  // Destroys every owned component, last created first.
  void DestroyComponents();

 private:
  void InsertComponent(std::unique_ptr<TComponent> component);
  std::unique_ptr<TComponent> ExtractComponent(TComponent* component);
  friend void DestroyOwned(std::unique_ptr<TComponent> component);

  TComponent* FOwner;
  std::string FName;
  // Owned, in order of creation. Plain pointers, so that taking one out of the middle is one
  // block move: a keyboard rebuild frees its keys oldest first.
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;  // both directions: observers and observed
  bool FDestroying = false;
};

// Runs BeforeDestruction, then destroys.
void DestroyOwned(std::unique_ptr<TComponent> component);

}  // namespace gui
