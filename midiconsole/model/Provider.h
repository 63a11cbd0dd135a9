// The console's observer core: a provider keeps its dependents and each
// dependent keeps the providers it is registered with, so that either side
// can go first and take its entries with it. A provider tells a change by
// handing one messenger to every dependent (ProviderMessenger.h).
#pragma once

#include <cstddef>
#include <vector>

class Dependent;
class ProviderMessenger;

class Provider {
 public:
  Provider() = default;
  virtual ~Provider();
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  // Registers both sides; a dependent already in the list is not added again.
  void AddDependent(Dependent* dependent);
  // This side only: the caller also calls Dependent::RemoveProvider.
  void RemoveDependent(Dependent* dependent);
  // Every dependent in registration order, synchronously. Dependents must
  // not be added or removed while it runs.
  void NotifyDependents(ProviderMessenger& messenger);

  // The list exists only while it holds a dependent.
  bool HasDependentList() const { return fDependents != nullptr; }
  size_t DependentCount() const { return fDependents ? fDependents->size() : 0; }

 private:
  std::vector<Dependent*>* fDependents = nullptr;
};

class Dependent {
 public:
  Dependent() = default;
  virtual ~Dependent();
  Dependent(const Dependent&) = delete;
  Dependent& operator=(const Dependent&) = delete;

  // Called while a provider this dependent is registered with is destroyed.
  virtual void ProviderGone(Provider* provider);

  void AddProvider(Provider* provider);
  void RemoveProvider(Provider* provider);

  bool HasProviderList() const { return fProviders != nullptr; }
  size_t ProviderCount() const { return fProviders ? fProviders->size() : 0; }

 private:
  std::vector<Provider*>* fProviders = nullptr;
};

// The bases of every model provider and of every listener interface. A
// listener interface derives virtually from EZDependent, so an object with
// several listener interfaces has one dependent part and registers once.
class EZProvider : public Provider {};
class EZDependent : public Dependent {};
