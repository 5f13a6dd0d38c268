#pragma once
// A page controller that knows the classes of its option object, its UI package and its view, so
// that each concrete controller reads them typed instead of casting them again in every method.
// TBase is the controller kind it is (a source, destination or execute controller); a controller
// without a view of its own keeps the plain view type.
#include "gui/wizard/DataConvertController.h"

template <class TOptionsType, class TPackageType, class TViewType = TDataConvertView,
          class TBase = TDataConvertController>
class TTypedController : public TBase {
protected:
  //! The option object as its own class; null when none, or one of another class, was handed in.
  TOptionsType* TypedOptions() const { return dynamic_cast<TOptionsType*>(this->FOptions); }
  //! The UI package as its own class; null when none, or one of another class, was handed in.
  TPackageType* TypedPackage() const { return dynamic_cast<TPackageType*>(this->FPackage); }
  //! The view InitUI created (null before).
  TViewType* TypedView() const { return static_cast<TViewType*>(this->FView.get()); }
};
