#pragma once
// A page controller that knows the classes of its option object, its UI package and its view, so
// that each concrete controller reads them typed instead of casting them again in every method.
#include "gui/wizard/DataConvertController.h"

template <class TOptionsType, class TPackageType, class TViewType>
class TTypedController : public TDataConvertController {
protected:
  //! The option object as its own class; null when none, or one of another class, was handed in.
  TOptionsType* TypedOptions() const { return dynamic_cast<TOptionsType*>(FOptions); }
  //! The UI package as its own class; null when none, or one of another class, was handed in.
  TPackageType* TypedPackage() const { return dynamic_cast<TPackageType*>(FPackage); }
  //! The view InitUI created (null before).
  TViewType* TypedView() const { return static_cast<TViewType*>(FView.get()); }
};
