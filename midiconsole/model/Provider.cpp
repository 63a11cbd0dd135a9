#include "midiconsole/model/Provider.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "midiconsole/model/ProviderMessenger.h"

Provider::~Provider() {
  if (fDependents) {
    // The dependents take this provider out of their own lists; this list
    // goes as a whole afterwards.
    std::vector<Dependent*>* list = fDependents;
    const size_t count = list->size();
    for (size_t i = 0; i < count && i < list->size(); ++i) {
      Dependent* dependent = (*list)[i];
      dependent->RemoveProvider(this);
      dependent->ProviderGone(this);
    }
    delete list;
    fDependents = nullptr;
  }
}

void Provider::AddDependent(Dependent* dependent) {
  if (!fDependents) fDependents = new std::vector<Dependent*>;
  if (std::find(fDependents->begin(), fDependents->end(), dependent) != fDependents->end())
    std::printf("Dependent already in list\n");
  else
    fDependents->push_back(dependent);
  try {
    dependent->AddProvider(this);
  } catch (...) {
    RemoveDependent(dependent);
  }
}

void Provider::RemoveDependent(Dependent* dependent) {
  if (!fDependents) {
    std::printf("Null DependentList\n");
    return;
  }
  auto it = std::find(fDependents->begin(), fDependents->end(), dependent);
  if (it == fDependents->end()) {
    std::printf("Not in dependent list\n");
    return;
  }
  fDependents->erase(it);
  if (fDependents->empty()) {
    delete fDependents;
    fDependents = nullptr;
  }
}

void Provider::NotifyDependents(ProviderMessenger& messenger) {
  if (!fDependents) return;
  // The count is taken once: the list is not to change during the walk.
  const uint16_t count = static_cast<uint16_t>(fDependents->size());
  for (uint16_t i = 0; i < count; ++i) {
    if (!fDependents || i >= fDependents->size()) return;
    if (Dependent* dependent = (*fDependents)[i]) messenger.Deliver(dependent);
  }
}

Dependent::~Dependent() {
  if (fProviders) {
    std::vector<Provider*>* list = fProviders;
    // Each provider forgets this dependent; the list is ours to delete.
    fProviders = nullptr;
    const uint16_t count = static_cast<uint16_t>(list->size());
    for (uint16_t i = 0; i < count; ++i) (*list)[i]->RemoveDependent(this);
    delete list;
  }
}

void Dependent::ProviderGone(Provider*) {}

void Dependent::AddProvider(Provider* provider) {
  if (!fProviders) fProviders = new std::vector<Provider*>;
  if (std::find(fProviders->begin(), fProviders->end(), provider) != fProviders->end()) {
    std::printf("Provider already in list\n");
    return;
  }
  fProviders->push_back(provider);
}

void Dependent::RemoveProvider(Provider* provider) {
  if (!fProviders) {
    std::printf("Null ProviderList");
    return;
  }
  auto it = std::find(fProviders->begin(), fProviders->end(), provider);
  if (it == fProviders->end()) {
    std::printf("provider not in list\n");
    return;
  }
  fProviders->erase(it);
  if (fProviders->empty()) {
    delete fProviders;
    fProviders = nullptr;
  }
}
