// One notification in flight: a messenger bound to one method of one
// listener interface, with its arguments. It reaches only the dependents
// that implement that interface; the others are passed over.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "midiconsole/model/Provider.h"

class Field;
class FieldValue;

class ProviderMessenger {
 public:
  virtual ~ProviderMessenger() = default;
  virtual void Deliver(Dependent* dependent) = 0;
};

// How a stored value becomes the listener method's argument: the same type
// as it is, a message field as the number its bytes hold.
uint32_t FieldNumber(const Field& field);
uint32_t FieldValueNumber(const FieldValue& value);

template <typename A, typename S>
A ConvertMessengerArgument(const S& stored) {
  using Plain = std::remove_cv_t<std::remove_pointer_t<std::decay_t<S>>>;
  if constexpr (std::is_same_v<Plain, Field> && !std::is_pointer_v<std::decay_t<A>>) {
    if constexpr (std::is_pointer_v<std::decay_t<S>>)
      return static_cast<A>(FieldNumber(*stored));
    else
      return static_cast<A>(FieldNumber(stored));
  } else if constexpr (std::is_same_v<Plain, FieldValue> && !std::is_pointer_v<std::decay_t<A>>) {
    if constexpr (std::is_pointer_v<std::decay_t<S>>)
      return static_cast<A>(FieldValueNumber(*stored));
    else
      return static_cast<A>(FieldValueNumber(stored));
  } else {
    return static_cast<A>(stored);
  }
}

template <typename L>
class DependentCastMessenger : public ProviderMessenger {
 public:
  void Deliver(Dependent* dependent) override {
    if (L* listener = dynamic_cast<L*>(dependent)) Invoke(listener);
  }
  virtual void Invoke(L* listener) = 0;
};

template <typename L>
class Message0 : public DependentCastMessenger<L> {
 public:
  using Method = void (L::*)();
  explicit Message0(Method method) : fMethod(method) {}
  void Invoke(L* listener) override { (listener->*fMethod)(); }

 private:
  Method fMethod;
};

template <typename L, typename A, typename S>
class Message1 : public DependentCastMessenger<L> {
 public:
  using Method = void (L::*)(A);
  Message1(Method method, S value) : fMethod(method), fValue(value) {}
  void Invoke(L* listener) override { (listener->*fMethod)(ConvertMessengerArgument<A>(fValue)); }

 private:
  Method fMethod;
  S fValue;
};

template <typename L, typename A1, typename S1, typename A2, typename S2>
class Message2 : public DependentCastMessenger<L> {
 public:
  using Method = void (L::*)(A1, A2);
  Message2(Method method, S1 first, S2 second) : fMethod(method), fFirst(first), fSecond(second) {}
  void Invoke(L* listener) override {
    (listener->*fMethod)(ConvertMessengerArgument<A1>(fFirst), ConvertMessengerArgument<A2>(fSecond));
  }

 private:
  Method fMethod;
  S1 fFirst;
  S2 fSecond;
};

template <typename L, typename A1, typename S1, typename A2, typename S2, typename A3, typename S3>
class Message3 : public DependentCastMessenger<L> {
 public:
  using Method = void (L::*)(A1, A2, A3);
  Message3(Method method, S1 first, S2 second, S3 third)
      : fMethod(method), fFirst(first), fSecond(second), fThird(third) {}
  void Invoke(L* listener) override {
    (listener->*fMethod)(ConvertMessengerArgument<A1>(fFirst), ConvertMessengerArgument<A2>(fSecond),
                         ConvertMessengerArgument<A3>(fThird));
  }

 private:
  Method fMethod;
  S1 fFirst;
  S2 fSecond;
  S3 fThird;
};
