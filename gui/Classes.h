// The component layer: a small class library in the manner of a form designer's, just what the
// overlay and its keyboard need.
//
// Rules of the layer:
// - A component is created with Make<T>(owner, ...) and owned by that owner, which destroys what it
//   owns, last created first, when it is destroyed itself; Free() destroys one early. A component
//   made without an owner belongs to a std::unique_ptr of its creator.
// - Code that may free what is running calls Release() instead of Free(): while the layer runs a
//   handler (a message to one of its windows is being dispatched, or a click runs) the component
//   is only made inert, and it is freed when the outermost of them returns.
// - Before a component is destroyed its BeforeDestruction runs, while the whole object still
//   exists; forms run their OnDestroy there. Neither it nor a destructor throws.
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

  int ComponentCount() const { return static_cast<int>(FComponents.size() - FHoles); }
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
  // component's own event handlers: Release is for that.
  void Free();
  // Frees this component at once when the layer runs no handler; otherwise retires it now (see
  // Retire) and frees it when the outermost handler scope ends, in the order of release. It stays
  // owned meanwhile, so an owner destroyed first takes it along. Like Free, it leaves a component
  // without owner alone.
  void Release();
  bool Released() const { return FReleased; }

  // Runs once, before the destructor, while the whole object exists.
  virtual void BeforeDestruction() {}
  bool Destroying() const { return FDestroying; }

  void FreeNotification(TComponent* observer);
  void RemoveFreeNotification(TComponent* observer);

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  // What a released component does at once so that nothing reaches it until it is freed.
  virtual void Retire() {}
  // Destroys every owned component, last created first.
  void DestroyComponents();

 private:
  void InsertComponent(std::unique_ptr<TComponent> component);
  std::unique_ptr<TComponent> ExtractComponent(TComponent* component);
  void CloseHoles() const;
  friend void DestroyOwned(std::unique_ptr<TComponent> component);

  TComponent* FOwner;
  std::string FName;
  // Owned, in order of creation. A component taken out of the middle leaves a null hole, closed
  // in one pass before the list is next read by index or grows: a keyboard rebuild frees its keys
  // oldest first, and closing each hole at once would move the rest of the list every time.
  mutable std::vector<std::unique_ptr<TComponent>> FComponents;
  mutable std::size_t FHoles = 0;
  mutable std::size_t FLeadingHoles = 0;  // the first ones; a search starts after them
  std::vector<TComponent*> FFreeNotifies;  // both directions: observers and observed
  bool FDestroying = false;
  bool FReleased = false;
};

// Marks a stretch in which the layer runs handlers: the dispatch of a message to one of its
// windows, or a click. Scopes nest (a handler that processes messages dispatches more); components
// released inside any of them are freed when the outermost one ends.
class THandlerScope {
 public:
  THandlerScope();
  ~THandlerScope();
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;

  static bool Running();
};

// Runs BeforeDestruction, then destroys.
void DestroyOwned(std::unique_ptr<TComponent> component);

}  // namespace gui
