// Small owners of COM values for the web view's code: an interface pointer
// released when it goes, a VARIANT cleared when it goes, and the reading
// of an object's properties as a script reads them.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cmath>

namespace tk::win32 {

// An interface pointer released when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v); }
  VARIANT v;
};

// A property of an object read through IDispatch, as a script reads it.
inline bool Read(IDispatch* object, const wchar_t* name, Variant* out) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out->v,
                                  nullptr, nullptr));
}

inline double Number(IDispatch* object, const wchar_t* name, double otherwise) {
  Variant value;
  if (!Read(object, name, &value) || FAILED(VariantChangeType(&value.v, &value.v, 0, VT_R8))) return otherwise;
  return std::isfinite(value.v.dblVal) ? value.v.dblVal : otherwise;
}

inline bool Flag(IDispatch* object, const wchar_t* name) {
  Variant value;
  if (!Read(object, name, &value) || FAILED(VariantChangeType(&value.v, &value.v, 0, VT_BOOL))) return false;
  return value.v.boolVal != VARIANT_FALSE;
}

}  // namespace tk::win32
