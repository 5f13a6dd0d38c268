#include "engine/model/ItemMapOptions.h"

void TItemMapOptions::Save(TMyIniFile&, const std::string&) {}
void TItemMapOptions::Load(const TMyIniFile&, const std::string&) {}
bool TItemMapOptions::SameAs(const TDataConvertModel& Other) const { return typeid(Other) == typeid(*this); }

int TItemMapOptions::ItemCount() const { return FSourceSetOptions ? FSourceSetOptions->ItemCount() : 0; }

void TNTo1ItemMapOptions::ConfigOne(int Index) {
  if (FSourceSetOptions) FSourceSetOptions->SelectItem(Index);
  if (!FDestSetOptions) return;
  if (TDestOptionsBase* Dest = FDestSetOptions->CurrentDestOptions()) {
    Dest->IsNTo1 = true;
    Dest->IsFirstItem = Index == 0;
    Dest->IsLastItem = Index + 1 == ItemCount();
  }
}
